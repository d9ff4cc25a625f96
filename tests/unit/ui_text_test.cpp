/*
 * Pins the tables of interface texts: rows outside the table read as empty, some English rows are
 * fixed word for word, every row has a distinct Chinese translation, and the registered main
 * window captions stay in the caption rows. UiText falls back to English for an untranslated row,
 * while UiTextIn returns the chosen language as it is.
 */
#include <gtest/gtest.h>

#include "ui/caption_registry.h"
#include "ui/ui_text.h"

namespace roamsync {
namespace {

TEST(UiText, RowsOutsideTheTableAreEmpty) {
  for (int language : {kLanguageEnglish, kLanguageChinese}) {
    EXPECT_EQ(UiText(0, language), "");
    // Row 0 is empty for UiText, as are 72 and -1 for UiTextIn, so the valid rows tested below
    // start at 1.
    EXPECT_EQ(UiText(72, language), "");
    EXPECT_EQ(UiTextIn(-1, language), "");
    EXPECT_EQ(UiTextIn(72, language), "");
  }
}

TEST(UiText, EnglishTextsAreExact) {
  struct Case {
    int row;
    std::string_view text;
  } cases[] = {
      {1, "About"},
      {37, "No output file types selected error!\r\nPlease select file types in [Misc]."},
      {38, "Failed to open COM port "},
      {54, "Roamsync connection failed!\r\n Device not in Roamsync mode\r\nor wrong port selected"},
      {59, " Create"},
      {69, " Closed "},
      {71, "GPS Device is restarting"},
  };
  for (const auto& c : cases) EXPECT_EQ(UiText(c.row, kLanguageEnglish), c.text) << c.row;
}

TEST(UiText, EveryRowIsTranslatedAndJoiningRowsKeepTheirBlanks) {
  for (int row = 1; row < kUiTextRows; ++row) {
    const auto english = UiTextIn(row, kLanguageEnglish);
    const auto chinese = UiTextIn(row, kLanguageChinese);
    EXPECT_FALSE(chinese.empty()) << row;
    EXPECT_NE(chinese, english) << row << " is translated";
    // Rows 59 to 69 are joined to other text, so a Chinese row must start with a blank and end
    // with one exactly when its English row does.
    if (row >= 59 && row <= 69) {
      EXPECT_EQ(chinese.front(), ' ') << row;
      EXPECT_EQ(chinese.back() == ' ', english.back() == ' ') << row;
    }
  }
}

TEST(UiText, OnlyUiTextFallsBackToEnglish) {
  const UiTextRow untranslated{"Connect", ""};
  EXPECT_EQ(SelectUiText(untranslated, kLanguageChinese, true), "Connect");
  EXPECT_EQ(SelectUiText(untranslated, kLanguageChinese, false), "");
  // Value 3 selects a language by its lowest bit only, reaching the empty column here, so the
  // fallback returns the English text.
  EXPECT_EQ(SelectUiText(untranslated, 3, true), "Connect") << "only the lowest bit selects the language";
  EXPECT_EQ(UiText(7, kLanguageChinese), UiTextIn(7, kLanguageChinese));
}

TEST(CaptionRegistry, RowsAreCaptionsOfTheTable) {
  EXPECT_LE(kMainWindowCaptions.size(), kCaptionRegistryCapacity);
  for (const auto& entry : kMainWindowCaptions) {
    EXPECT_GE(entry.row, 1) << entry.control;
    // Each registered control must point at a caption row in 1..36, and the registry must not hold
    // more entries than its capacity.
    EXPECT_LE(entry.row, 36) << entry.control << " registers a caption row";
  }
}

}  // namespace
}  // namespace roamsync
