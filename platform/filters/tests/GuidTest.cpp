/*
 * Checks Guid parsing, formatting, equality and hashing. It also checks that the named media,
 * subtype and format identifiers and the result codes carry the platform's values, and how
 * SUCCEEDED and FAILED classify codes.
 */
#include "filters/Result.h"
#include "filters/Uuids.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace filters;

TEST(Guid, ParsesAndFormats) {
    struct Case {
        const char* text;
        const char* formatted; // nullptr: refused
    };
    // Braces are optional but must come as a pair, and lowercase is accepted. Output is always
    // uppercase with no braces. The text must have exactly 32 hex digits, with hyphens in the
    // fixed places.
    const Case cases[] = {
        {"69D17471-8579-11D4-8825-00E018A8539A", "69D17471-8579-11D4-8825-00E018A8539A"},
        {"{516b92e4-e0a8-4f28-8b7e-1ac0557dcda4}", "516B92E4-E0A8-4F28-8B7E-1AC0557DCDA4"},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"69D17471-8579-11D4-8825-00E018A8539", nullptr},   // a digit short
        {"69D17471-8579-11D4-8825-00E018A8539AB", nullptr}, // a digit too many
        {"69D17471_8579-11D4-8825-00E018A8539A", nullptr},  // wrong separator
        {"69D1747G-8579-11D4-8825-00E018A8539A", nullptr},  // not hex
        {"{69D17471-8579-11D4-8825-00E018A8539A", nullptr}, // one brace
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // A refused text gives a result that tests false, and an accepted one is read through ->
        // and *.
        const auto parsed = Guid::parse(c.text);
        if (!c.formatted) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->toString(), c.formatted);
    }
    // The first 8 hex digits are Data1, the next two groups of 4 are Data2 and Data3, and the last
    // 16 digits fill Data4 byte by byte in text order. So "86" becomes Data4[0], and "E1" becomes
    // Data4[7].
    const Guid g = *Guid::parse("2A4EA372-BDA2-4AEE-861E-CDE9A36933E1");
    EXPECT_EQ(g.Data1, 0x2A4EA372u);
    EXPECT_EQ(g.Data2, 0xBDA2);
    EXPECT_EQ(g.Data3, 0x4AEE);
    EXPECT_EQ(g.Data4[0], 0x86);
    EXPECT_EQ(g.Data4[7], 0xE1);
}

TEST(Guid, EqualityAndHashTellIdentifiersApart) {
    const Guid a = *Guid::parse("2A4EA372-BDA2-4AEE-861E-CDE9A36933E1");
    // This value differs from a only in its last bytes, so equality must compare every byte.
    const Guid page = *Guid::parse("2A4EA372-BDA2-4AEE-861E-CCE8A26832E0");
    EXPECT_EQ(a, *Guid::parse("{2a4ea372-bda2-4aee-861e-cde9a36933e1}"));
    EXPECT_NE(a, page);
    // A size of 5 shows that no two of these values compare equal.
    std::unordered_set<Guid> set{a, page, MEDIATYPE_Audio, MEDIATYPE_Video, GUID_NULL};
    EXPECT_EQ(set.size(), 5u);
    EXPECT_TRUE(set.count(*Guid::parse("2A4EA372-BDA2-4AEE-861E-CCE8A26832E0")));
    EXPECT_TRUE(GUID_NULL.isNull());
    EXPECT_FALSE(a.isNull());
}

TEST(Guid, WellKnownIdentifiersHaveTheirPlatformValues) {
    const std::pair<Guid, const char*> cases[] = {
        {MEDIATYPE_Video, "73646976-0000-0010-8000-00AA00389B71"},
        {MEDIATYPE_Audio, "73647561-0000-0010-8000-00AA00389B71"},
        {MEDIATYPE_Stream, "E436EB83-524F-11CE-9F53-0020AF0BA770"},
        {MEDIASUBTYPE_WAVE, "E436EB8B-524F-11CE-9F53-0020AF0BA770"},
        {MEDIASUBTYPE_PCM, "00000001-0000-0010-8000-00AA00389B71"},
        {MEDIASUBTYPE_DOLBY_AC3, "E06D802C-DB46-11CF-B4D1-00805F6CBBEA"},
        {MEDIASUBTYPE_MPEG2_VIDEO, "E06D8026-DB46-11CF-B4D1-00805F6CBBEA"},
        {MEDIASUBTYPE_MPEG2_AUDIO, "E06D802B-DB46-11CF-B4D1-00805F6CBBEA"},
        {MEDIASUBTYPE_MPEG1System, "E436EB84-524F-11CE-9F53-0020AF0BA770"},
        {MEDIASUBTYPE_MPEG1Payload, "E436EB81-524F-11CE-9F53-0020AF0BA770"},
        {MEDIASUBTYPE_MPEG1Video, "E436EB86-524F-11CE-9F53-0020AF0BA770"},
        {MEDIASUBTYPE_MPEG1Audio, "E436EB87-524F-11CE-9F53-0020AF0BA770"},
        {MEDIASUBTYPE_MPEG1AudioPayload, "00000050-0000-0010-8000-00AA00389B71"},
        {MEDIASUBTYPE_YUY2, "32595559-0000-0010-8000-00AA00389B71"},
        {MEDIASUBTYPE_RGB24, "E436EB7D-524F-11CE-9F53-0020AF0BA770"},
        {FORMAT_WaveFormatEx, "05589F81-C356-11CE-BF01-00AA0055595A"},
        {FORMAT_VideoInfo, "05589F80-C356-11CE-BF01-00AA0055595A"},
        {FORMAT_MPEGVideo, "05589F82-C356-11CE-BF01-00AA0055595A"},
        {FORMAT_MPEG2Video, "E06D80E3-DB46-11CF-B4D1-00805F6CBBEA"},
    };
    for (const auto& [guid, text] : cases)
        EXPECT_EQ(guid.toString(), text);
}

TEST(Result, CodesCarryThePlatformValues) {
    // Codes are compared as 32-bit patterns, so values above 0x7FFFFFFF are checked exactly.
    const std::pair<HRESULT, uint32_t> cases[] = {
        {S_OK, 0},
        {S_FALSE, 1},
        {E_FAIL, 0x80004005},
        {E_INVALIDARG, 0x80070057},
        {E_OUTOFMEMORY, 0x8007000E},
        {E_UNEXPECTED, 0x8000FFFF},
        {E_NOTIMPL, 0x80004001},
        {E_POINTER, 0x80004003},
        {E_ABORT, 0x80004004},
        {VFW_E_TYPE_NOT_ACCEPTED, 0x8004022A},
        {VFW_S_NO_MORE_ITEMS, 0x00040103},
        {VFW_E_NOT_CONNECTED, 0x80040209},
        {VFW_E_WRONG_STATE, 0x80040227},
    };
    for (const auto& [code, value] : cases)
        EXPECT_EQ(static_cast<uint32_t>(code), value);
    // S_FALSE and VFW_S_NO_MORE_ITEMS count as success, which is why callers that need exactly
    // S_OK compare against it instead of using SUCCEEDED.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(SUCCEEDED(VFW_S_NO_MORE_ITEMS));
    EXPECT_TRUE(FAILED(E_UNEXPECTED));
    EXPECT_FALSE(FAILED(S_OK));
}
