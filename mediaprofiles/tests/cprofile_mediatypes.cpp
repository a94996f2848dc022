// The media-type names and the limited media-type list of the application profile.
#include "cprofile.h"
#include "jxtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// No profile files: the media-type helpers do not depend on them.
CProfile emptyProfile() {
    // The static folder is created once and stays empty, so every profile built here reads no
    // files and all callers share it.
    static jxtest::TempDir dir;
    return CProfile(dir.path().c_str());
}

TEST(CProfileMediaTypes, Names) {
    CProfile p = emptyProfile();
    // Each row pairs a code with the name expected for it; the last three rows, a code with an
    // empty name, zero and minus one, expect the empty text.
    const std::pair<int, const char*> table[] = {
        {0x1010, "avi"}, {0x1021, "mpeg1"}, {0x1022, "mpeg2"}, {0x1023, "m1v"}, {0x1024, "m2v"},
        {0x1025, "mpa"}, {0x1026, "vcd"},   {0x1027, "svcd"},  {0x1030, "wmv"}, {0x1040, "rm"},
        {0x1050, "3gp"}, {0x1060, "mp4"},   {0x2010, "mp3"},   {0x2020, "wav"}, {0x2030, "ac3"},
        {0x1070, ""},    {0, ""},           {-1, ""},
    };
    for (const auto& [code, name] : table) EXPECT_EQ(p.GetMediaTypeStr(code), name) << std::hex << code;
}

TEST(CProfileMediaTypes, LimitedList) {
    struct Case {
        const char* names;
        std::vector<int> codes;
    } cases[] = {
        {"AVI|mp3", {0x1010, 0x2010}},
        {"mp3|all|avi", {0x2010}},
        {"all", {}},
        {"avi|xyz", {0x1010}},
        {"", {}},
        {"|Mp3||mp3|", {0x2010, 0x2010}},
        {"avi |wav", {0x2020}},  // names are not trimmed
    };
    // Each case starts from a fresh profile because loads append. The cases expect names to match
    // ignoring case, unknown names to be dropped, duplicates to be kept, and nothing after "all"
    // to be read.
    for (const Case& c : cases) {
        CProfile p = emptyProfile();
        p.LoadLimitedMediaType(c.names);
        std::vector<int> codes;
        // Positions count from 1; below, position 0, -1 and one past the count must give 0.
        for (int i = 1; i <= p.LimitMediaTypeCount(); ++i) codes.push_back(p[i]);
        EXPECT_EQ(codes, c.codes) << c.names;
        EXPECT_EQ(p.ExistLimitedMediaType(), !c.codes.empty()) << c.names;
        EXPECT_EQ(p[0], 0) << c.names;
        EXPECT_EQ(p[-1], 0) << c.names;
        EXPECT_EQ(p[p.LimitMediaTypeCount() + 1], 0) << c.names;
    }

    // Each load appends.
    CProfile p = emptyProfile();
    p.LoadLimitedMediaType("mp3");
    p.LoadLimitedMediaType("avi");
    EXPECT_EQ(p.LimitMediaTypeCount(), 2);
    EXPECT_EQ(p[1], 0x2010);
    EXPECT_EQ(p[2], 0x1010);
}

TEST(CProfileMediaTypes, ToLower) {
    EXPECT_EQ(CProfile::ToLower("AbC|MP3 Z"), "abc|mp3 z");
    EXPECT_EQ(CProfile::ToLower("\xC4\xD6\xDC"), "\xC4\xD6\xDC");  // only ASCII capitals change
}

}  // namespace
