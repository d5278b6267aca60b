// Entry of the test programs that need a QApplication (tuvo_add_test(... QT_MAIN)).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test listing at build time runs without the test environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
