// The link label's text rules: what it paints (up to the first "#") and what a click opens.
#include "shell/link_label_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

TEST(LinkLabelTextTest, CaptionAndTarget) {
    struct {
        const char* text;
        const char* caption;
        const char* target;
    } rows[] = {
        {"https://zavvo.example/", "https://zavvo.example/", "https://zavvo.example/"},  // no "#": both
        {"Creato con Zavvo#https://zavvo.example/", "Creato con Zavvo", "https://zavvo.example/"},
        {"a#b#c", "a", "b#c"},                                      // the second "#" belongs to the target
        {"#https://zavvo.example/", "", "https://zavvo.example/"},  // empty caption still opens
        {"Scrivici#posta@zavvo.example", "Scrivici", "mailto:posta@zavvo.example"},
        {"posta@zavvo.example", "posta@zavvo.example", "mailto:posta@zavvo.example"},
        {"x#mailto:posta@zavvo.example", "x", "mailto:mailto:posta@zavvo.example"},  // prefixed again
        {"", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        char caption[kLabelTextSize];
        strcpy(caption, r.text);
        CutLabelCaption(caption);
        EXPECT_STREQ(caption, r.caption);
        char text[kLabelTargetSize];
        strcpy(text, r.text);
        EXPECT_STREQ(FindLabelTarget(text), r.target);
    }
}

// A 255-character address (what a label text can hold) still gets its whole prefix.
TEST(LinkLabelTextTest, LongestAddressKeepsRoomForMailto) {
    std::string address = std::string(200, 'a') + "@" + std::string(54, 'b');
    ASSERT_EQ(address.size(), kLabelTextSize - 1);
    char text[kLabelTargetSize];
    memset(text, 'Z', sizeof text);
    strcpy(text, address.c_str());
    EXPECT_EQ(std::string(FindLabelTarget(text)), "mailto:" + address);
    EXPECT_EQ(text[kLabelTargetSize - 1], 0);
}

TEST(LinkLabelTextTest, PrependText) {
    char text[32] = "abc";
    EXPECT_EQ(PrependText(text, "xy"), text);
    EXPECT_STREQ(text, "xyabc");
    char empty[8] = "";
    EXPECT_STREQ(PrependText(empty, "p"), "p");
}

}  // namespace
