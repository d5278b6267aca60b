// A tiny shared library that the DynamicLibrary tests load as an engine.
extern "C" __attribute__((visibility("default"))) int tuvo_probe_answer(int x) {
    return x * 2 + 42;
}
