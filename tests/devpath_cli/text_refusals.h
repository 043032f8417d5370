// Texts that the validation refuses, each with its place (from 0, as the
// check reports it) and a part of its reason, and the check of a table of
// them.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/devpath/validation/text_validation.h"

struct TextRefusal {
  std::string Text;
  size_t Position;
  std::string Reason;
};

inline void ExpectRefusals(const std::vector<TextRefusal>& Cases) {
  for (const TextRefusal& c : Cases) {
    const std::u16string text(c.Text.begin(), c.Text.end());
    const devpath_tool::TextCheck check = devpath_tool::CheckPathText(text, false);
    ASSERT_TRUE(check.Fault.has_value()) << c.Text;
    EXPECT_EQ(check.Fault->Position, c.Position) << c.Text << ": " << check.Fault->Message;
    EXPECT_THAT(check.Fault->Message, ::testing::HasSubstr(c.Reason)) << c.Text;
  }
}
