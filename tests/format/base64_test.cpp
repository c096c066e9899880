/*
 * Checks the Base64 codec in both directions. Fixed pairs must encode to exactly the given text
 * and decode back to the same bytes, and a buffer holding every byte value must survive a round
 * trip. Malformed text must be refused with a message that names the first problem found.
 */
#include <gtest/gtest.h>

#include "format/base64.h"

using namespace pellix::format;

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}, {"\xFB\xEF", "++8="}};
  // Each pair is checked both ways. ASSERT_TRUE ends the test at the first text that fails to
  // decode, so *back is never read from a failed result.
  for (auto [bytes, text] : cases) {
    EXPECT_EQ(base64::encode(bytes), text);
    auto back = base64::decode(text);
    ASSERT_TRUE(back.ok()) << text;
    EXPECT_EQ(*back, bytes);
  }
  std::string all;
  // The buffer holds 256 characters, one per byte value, including the zero byte.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(*base64::decode(base64::encode(all)), all);
}

TEST(Base64, DecodingIsStrict) {
  const std::pair<const char*, const char*> cases[] = {
      {"Zg=", "its length 3 is not a multiple of 4"},
      {"Zm9v\nYmFy", "its length 9 is not a multiple of 4"},
      {"Zm9 ", "byte 0x20 at position 3 is not a Base64 character"},
      {"Zm-v", "'-' at position 2 is not a Base64 character"},
      {"Zm_v", "'_' at position 2 is not a Base64 character"},
      {"Z=9v", "padding '=' before the end at position 1"},
      {"Zg==Zg==", "padding '=' before the end at position 2"},
      {"====", "padding '=' before the end at position 0"},
      {"Zh==", "the last group carries bits beyond the data"},
      {"Zm9=", "the last group carries bits beyond the data"},
  };
  // Every case must fail. The exact message is compared, so the order in which decode checks
  // length, alphabet, padding and trailing bits is part of what is tested.
  for (auto [text, message] : cases) {
    auto r = base64::decode(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().message, message) << text;
  }
}
