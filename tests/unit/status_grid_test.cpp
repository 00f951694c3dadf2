// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/status_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace isp {
namespace {

// 20 columns and 3 rows of 8 x 16 pixel cells.
constexpr PanelGeometry kSmallPanel{160, 48, 8, 16};
// Must stay equal to width over cell width of kSmallPanel, 160 / 8. The expected strings and
// column numbers in the case tables are written out for 20 columns and do not follow a change
// here.
constexpr int kColumns = 20;

// resize also cuts, so a text of more than 20 characters loses its end instead of making the
// expected line too long.
std::string Padded(std::string text) {
  text.resize(kColumns, ' ');
  return text;
}

// A full line: `head`, spaces, and `tail` in the last columns.
std::string EndsWith(std::string head, const std::string& tail) {
  // `tail` may have at most 20 characters: the subtraction is unsigned and would wrap to a huge
  // size for a longer one. With "  ok" the head is filled to 16 characters and the result takes
  // columns 17 to 20.
  head.resize(kColumns - tail.size(), ' ');
  return head + tail;
}

class StatusGridTest : public ::testing::Test {
 protected:
  // The caption is set before each test body, so title checks can expect "ISP" without setting it
  // themselves.
  StatusGridTest() : grid(kSmallPanel) { grid.Title("ISP"); }

  // Collects one row's attributes for a whole-row comparison. `line` counts from 1, but the
  // returned vector counts from 0: element 10 belongs to column 11.
  std::vector<uint8_t> Attributes(int line) const {
    std::vector<uint8_t> cells;
    for (int column = 1; column <= kColumns; ++column) cells.push_back(grid.CellAttribute(line, column));
    return cells;
  }

  StatusGrid grid;
};

// --- Geometry ---

struct GeometryCase {
  PanelGeometry geometry;
  int columns;
  int rows;
};

class StatusGridGeometry : public ::testing::TestWithParam<GeometryCase> {};

// Both counts are whole-number divisions: 675 / 8 gives 84 with 3 pixels over, and 220 / 16 gives
// 13 with 12 over. 4000 / 8 and 8000 / 16 would both be 500 and are held to 255 columns and 256
// rows. A zero cell size or a negative width gives 0 for that direction only; the other one is
// still computed.
TEST_P(StatusGridGeometry, CellsFollowControlAndCellSize) {
  const StatusGrid grid(GetParam().geometry);
  EXPECT_EQ(grid.Columns(), GetParam().columns);
  EXPECT_EQ(grid.Rows(), GetParam().rows);
  EXPECT_EQ(grid.Lines().size(), static_cast<std::size_t>(GetParam().rows));
  EXPECT_EQ(grid.CurrentLine(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StatusGridGeometry,
    ::testing::Values(GeometryCase{{672, 208, 8, 16}, 84, 13},     // main window placement
                      GeometryCase{{675, 220, 8, 16}, 84, 13},     // leftover pixels are no cell
                      GeometryCase{{4000, 8000, 8, 16}, 255, 256}, // capped
                      GeometryCase{{80, 64, 0, 16}, 0, 4},         // unmeasured font
                      GeometryCase{{80, 64, 8, 0}, 10, 0},
                      GeometryCase{{-80, 64, 8, 16}, 0, 4},
                      GeometryCase{{7, 15, 8, 16}, 0, 0}));        // smaller than one cell

TEST_F(StatusGridTest, NewGeometryTakesEffectAtClear) {
  grid.Add("Starting");
  // A new size stays pending while lines are on the panel, so the running step keeps its 20
  // columns and its row. Clear then applies 80 / 8 = 10 columns and 64 / 16 = 4 rows.
  grid.SetGeometry({80, 64, 8, 16});
  EXPECT_EQ(grid.Columns(), kColumns);
  EXPECT_EQ(grid.CurrentLine(), 1);
  grid.Clear();
  EXPECT_EQ(grid.Columns(), 10);
  EXPECT_EQ(grid.Rows(), 4);
  EXPECT_EQ(grid.CurrentLine(), 0);
  // A row not yet written reads back as an empty string, not as spaces; a row written by Add has
  // the full column count.
  EXPECT_EQ(grid.Lines(), std::vector<std::string>(4));
}

// --- Nothing to write to ---

TEST_F(StatusGridTest, ResultAndProgressWithoutLineChangeNothing) {
  // Runs the same checks on a new grid and on a cleared one, since both have no current line.
  // Status and Progress must then leave text, attributes, shading and title alone.
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    grid.Status("ok", 4, kAttrSuccess);
    grid.Progress(5, 10, 1);
    EXPECT_EQ(grid.Lines(), std::vector<std::string>(3));
    EXPECT_EQ(grid.CellAttribute(1, kColumns), 0);
    EXPECT_FALSE(grid.CurrentProgress().shaded);
    EXPECT_EQ(grid.ApplicationTitle(), "ISP");
  };
  check("before any line");
  grid.Add("Starting");
  // Puts text and colour into the last cells of row 1 first, so the second check would notice if
  // Clear left either of them behind.
  grid.Status("ERROR", 4, kAttrError);
  grid.Title("ISP");
  grid.Clear();
  check("after clear");
}

// --- Step lines and scrolling ---

TEST_F(StatusGridTest, StepLinePaddedOrCutToColumns) {
  grid.Add("Starting ISP mode");
  grid.Add("A step text longer than the line");
  // An empty step still takes a row of its own and fills it with 20 spaces, which is why the
  // current line reaches 3.
  grid.Add("");
  EXPECT_EQ(grid.Lines(), (std::vector<std::string>{Padded("Starting ISP mode"), "A step text longer t",
                                                    Padded("")}));
  EXPECT_EQ(grid.CurrentLine(), 3);
}

TEST_F(StatusGridTest, FullPanelScrollsAndResultsGoToLastRow) {
  grid.Add("one");
  // Colours the row that is about to scroll out. If scrolling moved the text without the
  // attributes, this colour would show up under "two" in the new first row.
  grid.Status("ERROR", 4, kAttrError);
  grid.Add("two");
  grid.Add("three");
  // The fourth step on three rows pushes "one" out. The current line stays at 3, so the result
  // that follows lands on the bottom row beside "four".
  grid.Add("four");
  grid.Status("ok", 4, kAttrSuccess);

  EXPECT_EQ(grid.CurrentLine(), 3);
  EXPECT_EQ(grid.Lines(),
            (std::vector<std::string>{Padded("two"), Padded("three"), Padded("four").replace(16, 4, "  ok")}));
  EXPECT_EQ(Attributes(1), std::vector<uint8_t>(kColumns, 0)) << "line one's colours left with it";
  EXPECT_EQ(grid.CellAttribute(3, kColumns), kAttrSuccess);

  // Scrolls once more with a coloured row still on the panel: "four" must take its result and its
  // colour from row 3 to row 2, and the row opened for "five" must start plain.
  grid.Add("five");
  EXPECT_EQ(grid.Lines().back(), Padded("five"));
  EXPECT_EQ(grid.Lines()[1], Padded("four").replace(16, 4, "  ok"));
  EXPECT_EQ(grid.CellAttribute(2, kColumns), kAttrSuccess);
  EXPECT_EQ(Attributes(3), std::vector<uint8_t>(kColumns, 0));
}

// --- Results ---

struct ResultCase {
  const char* name;
  std::string text;
  int minWidth;
  std::string line;       // the whole line after the result
  int firstResultColumn;  // first cell that takes the result's attribute
};

class StatusGridResult : public ::testing::TestWithParam<ResultCase> {};

// The result gets as many leading spaces as it needs to have two, is widened on the left to
// minWidth, and is limited to the line. The whole field takes the attribute, its spaces included,
// so the first coloured column is 20 - field width + 1. "the same" has 8 characters, becomes 10
// with its spaces and starts at column 11; "ok" with width 8 starts at 13.
TEST_P(StatusGridResult, WrittenFlushRightWithItsAttribute) {
  const ResultCase& c = GetParam();
  StatusGrid grid(kSmallPanel);
  grid.Add("Starting");
  grid.Status(c.text, c.minWidth, kAttrSuccess);
  ASSERT_EQ(grid.Lines()[0], c.line);
  for (int column = 1; column <= kColumns; ++column) {
    EXPECT_EQ(grid.CellAttribute(1, column), column >= c.firstResultColumn ? kAttrSuccess : 0) << column;
  }
}

// The edge cases show where the two-space rule gives way. " x" brings one space and gets one more,
// so it starts at 18. An empty result still colours two cells, 19 and 20. A width of 50 is limited
// to 20 and blanks the step text. With 19 characters only one space fits, with 20 none, and with
// 25 the first 20 are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusGridResult,
    ::testing::Values(
        ResultCase{"ShortInItsField", "ok", 4, EndsWith("Starting", "  ok"), 17},
        ResultCase{"LongerThanField", "the same", 4, EndsWith("Starting", "  the same"), 11},
        ResultCase{"NoFieldStillTwoSpaces", "ok", 0, EndsWith("Starting", "  ok"), 17},
        ResultCase{"NegativeField", "ok", -3, EndsWith("Starting", "  ok"), 17},
        ResultCase{"WideField", "ok", 8, EndsWith("Starting", "      ok"), 13},
        ResultCase{"FieldWiderThanLine", "ok", 50, EndsWith("", "ok"), 1},
        ResultCase{"LeadingSpaceCountsTowardTwo", " x", 0, EndsWith("Starting", "  x"), 18},
        ResultCase{"EmptyResult", "", 0, Padded("Starting"), 19},
        ResultCase{"AsLongAsLine", "ABCDEFGHIJKLMNOPQRST", 0, "ABCDEFGHIJKLMNOPQRST", 1},
        ResultCase{"OneShortOfLine", "ABCDEFGHIJKLMNOPQRS", 0, " ABCDEFGHIJKLMNOPQRS", 1},
        ResultCase{"LongerThanLineIsCut", "ABCDEFGHIJKLMNOPQRSTUVWXY", 0, "ABCDEFGHIJKLMNOPQRST", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The first field is 10 wide, so it covers columns 11 to 20 with the E of "ERROR" in column 16.
// The second covers only 17 to 20. That leaves the E in place, and columns 11 to 16 keep the error
// attribute.
TEST_F(StatusGridTest, SecondResultKeepsAttributesOutsideItsField) {
  grid.Add("Step");
  grid.Status("ERROR", 10, kAttrError);
  grid.Status("ok", 4, kAttrSuccess);
  EXPECT_EQ(grid.Lines()[0], EndsWith("Step", "E  ok"));
  std::vector<uint8_t> expected(kColumns, 0);
  std::fill(expected.begin() + 10, expected.begin() + 16, kAttrError);
  std::fill(expected.begin() + 16, expected.end(), kAttrSuccess);
  EXPECT_EQ(Attributes(1), expected);
}

// --- Progress ---

struct PercentCase {
  int64_t done;
  int64_t total;
  int percent;
};

class StatusGridPercent : public ::testing::TestWithParam<PercentCase> {};

// The result is done * 100 / total, rounded down and held to 0..100: 199 of 200 is 99.5 and gives
// 99, so 100 appears only when done reaches the total. A total of 0 makes `done` the percentage
// itself, and a negative total gives 0. In the cases of 4000000000 the product with 100 no longer
// fits 32 bits.
TEST_P(StatusGridPercent, DoneOverTotalClamped) {
  EXPECT_EQ(StatusGrid::PercentDone(GetParam().done, GetParam().total), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusGridPercent,
                         ::testing::Values(PercentCase{5, 0, 5},          // no total: done itself
                                           PercentCase{300, 0, 100},
                                           PercentCase{300, 200, 100},
                                           PercentCase{-5, 200, 0},
                                           PercentCase{-5, 0, 0},
                                           PercentCase{5, -10, 0},
                                           PercentCase{1, 3, 33},
                                           PercentCase{199, 200, 99},     // rounds down
                                           PercentCase{0, 10, 0},
                                           PercentCase{4000000000, 4000000000, 100},  // no overflow
                                           PercentCase{3000000000, 4000000000, 75}));

struct ProgressCase {
  uint32_t done;
  uint32_t total;
  std::string line;
  // Left pixel edge of the shaded part: the percentage of the 160 pixel width, so 45 percent gives
  // 72. At 100 percent it equals the right edge and nothing is left to shade.
  int shadeLeft;
};

class StatusGridProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(StatusGridProgress, PercentAtLineEndAndUnfinishedPartShaded) {
  const ProgressCase& c = GetParam();
  StatusGrid grid(kSmallPanel);
  grid.Add("first");
  // A second step is added so that the row offset counts in the check. Row 2 covers pixels 16 to
  // 31, and the expected edges 17 and 30 lie one pixel inside it.
  grid.Add("Writing");
  grid.Progress(c.done, c.total, 1);
  EXPECT_EQ(grid.Lines()[1], c.line);
  const LineProgress progress = grid.CurrentProgress();
  EXPECT_TRUE(progress.shaded);
  EXPECT_EQ(progress.line, 2);
  EXPECT_EQ(progress.left, c.shadeLeft);
  EXPECT_EQ(progress.right, 160);
  EXPECT_EQ(progress.top, 17);
  EXPECT_EQ(progress.bottom, 30);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusGridProgress,
                         ::testing::Values(ProgressCase{5, 0, "Writing           5%", 8},
                                           ProgressCase{300, 200, "Writing         100%", 160},
                                           ProgressCase{0, 100, "Writing           0%", 0},
                                           ProgressCase{45, 100, "Writing          45%", 72}));

// The third argument is the smallest rise that is shown. After 50, a value of 54 with step 5 is
// dropped because it rose by 4, while 55 rose by exactly 5 and is written. Dropped values leave
// lastPercent unchanged, so small rises add up until they reach the step.
TEST_F(StatusGridTest, ProgressThrottledByStepUntilNextLine) {
  grid.Add("Comparing");
  grid.Progress(50, 100, 1);
  grid.Progress(40, 100, 1);
  EXPECT_EQ(grid.Lines()[0], "Comparing        50%") << "a smaller percentage is ignored";
  grid.Progress(54, 100, 5);
  EXPECT_EQ(grid.CurrentProgress().lastPercent, 50) << "below the step";
  grid.Progress(55, 100, 5);
  EXPECT_EQ(grid.Lines()[0], "Comparing        55%");
  EXPECT_EQ(grid.CurrentProgress().lastPercent, 55);

  grid.Add("Writing");
  // Starting from -100 puts even 0 percent a full 100 above the last value, so the first
  // percentage of a new step passes the throttle.
  EXPECT_EQ(grid.CurrentProgress().lastPercent, -100);
  EXPECT_FALSE(grid.CurrentProgress().shaded);
  grid.Progress(0, 100, 1);
  EXPECT_EQ(grid.Lines()[1], "Writing           0%") << "first percentage after a new line always shows";
}

TEST_F(StatusGridTest, ProgressKeepsAttributesAndResultEndsShading) {
  grid.Add("Writing");
  // "wait" in a field of 6 covers columns 15 to 20 with its w in column 17. "70%" then replaces
  // only 18 to 20, so the w stays, and the cells under the percentage keep the error attribute
  // because Progress writes text alone.
  grid.Status("wait", 6, kAttrError);
  grid.Progress(7, 10, 1);
  EXPECT_EQ(grid.Lines()[0], "Writing         w70%");
  EXPECT_EQ(Attributes(1).back(), kAttrError);
  EXPECT_EQ(grid.CellAttribute(1, 14), 0);

  grid.Status("ok", 4, kAttrSuccess);
  EXPECT_EQ(grid.Lines()[0], "Writing           ok");
  EXPECT_FALSE(grid.CurrentProgress().shaded);
}

// --- Application title ---

struct TitleCase {
  const char* name;
  std::string caption;
  std::string step;
  std::string titleAfterStep;
  std::string titleAfterProgress;  // at 45 percent
};

class StatusGridTitle : public ::testing::TestWithParam<TitleCase> {};

// The title is the caption, " - " and the step up to its first colon; a percentage goes between
// them, and a result brings back the bare caption. A colon in the caption itself does not cut it.
TEST_P(StatusGridTitle, FollowsCurrentLine) {
  const TitleCase& c = GetParam();
  StatusGrid grid(kSmallPanel);
  grid.Title(c.caption);
  EXPECT_EQ(grid.ApplicationTitle(), c.caption);
  grid.Add(c.step);
  EXPECT_EQ(grid.ApplicationTitle(), c.titleAfterStep);
  grid.Progress(45, 100, 1);
  EXPECT_EQ(grid.ApplicationTitle(), c.titleAfterProgress);
  grid.Status("ok", 4, kAttrSuccess);
  EXPECT_EQ(grid.ApplicationTitle(), c.caption);
  // 10 is below the 45 already shown on this line, so the throttle drops it, and a dropped
  // percentage must not bring the step back into the title.
  grid.Progress(10, 100, 1);
  EXPECT_EQ(grid.ApplicationTitle(), c.caption) << "an ignored percentage leaves the title";
}

// The two titles take their step text from different places. After Add it can be longer than the
// row: the last case keeps 23 characters up to its colon. During progress it is the row left of
// the percentage, 20 - 3 = 17 cells, which gives "A step text longe" and leaves "Comparing" with 8
// trailing spaces instead of 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusGridTitle,
    ::testing::Values(
        TitleCase{"WithoutColonKeepsPadding", "ISP", "Comparing", "ISP - Comparing           ",
                  "ISP - 45% - Comparing        "},
        TitleCase{"CutBeforeColon", "ISP", "Erasing: page 3", "ISP - Erasing", "ISP - 45% - Erasing"},
        TitleCase{"ColonInCaptionKept", "A:B", "x:y", "A:B - x", "A:B - 45% - x"},
        TitleCase{"ColonAfterLineEnd", "ISP", "A step text longer than: the line",
                  "ISP - A step text longer than", "ISP - 45% - A step text longe"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Plain-text echo ---

TEST_F(StatusGridTest, EchoGivesEachStepWithItsResult) {
  std::vector<std::string> echoed;
  // The sink gets a view, so each line is copied into a string of its own before it is compared at
  // the end.
  grid.SetEchoSink([&](std::string_view line) { echoed.emplace_back(line); });

  grid.Status("ok", 4, kAttrSuccess);  // no step yet
  grid.Add("Starting ISP mode");
  grid.Progress(5, 10, 1);
  grid.Status("ok", 4, kAttrSuccess);
  // Without a result a step is echoed alone when the next one starts. Its trailing spaces are
  // dropped and its leading ones kept, while a result is trimmed on both sides.
  grid.Add("  Waiting for device  ");
  grid.Add("Comparing");
  grid.Status("  the same ", 4, 0);
  // A second result on the same step repeats the step text in a new echoed line. With the two
  // earlier lines that makes four, and "Restarting" is still held back.
  grid.Status("ERROR", 4, kAttrError);
  grid.Add("Restarting");
  EXPECT_EQ(echoed.size(), 4u) << "a step without result waits for the next line";
  // The waiting step must survive the clearing of the cells and reach the sink exactly once.
  grid.Clear();
  grid.FlushEcho();

  EXPECT_EQ(echoed, (std::vector<std::string>{"Starting ISP mode ... ok", "  Waiting for device",
                                              "Comparing ... the same", "Comparing ... ERROR",
                                              "Restarting"}));
}

// The echo works from the step and result texts, not from the cells, so it must be complete on a
// panel of no columns and no rows. The second FlushEcho finds nothing waiting and must not repeat
// "Done".
TEST(StatusGridEcho, WorksWithoutCells) {
  StatusGrid grid(PanelGeometry{0, 0, 0, 0});
  std::vector<std::string> echoed;
  grid.SetEchoSink([&](std::string_view line) { echoed.emplace_back(line); });
  grid.Add("Opening port COM7");
  grid.Status("ERROR", 4, kAttrError);
  grid.Progress(1, 2, 1);
  grid.Add("Done");
  grid.FlushEcho();
  grid.FlushEcho();
  EXPECT_EQ(echoed, (std::vector<std::string>{"Opening port COM7 ... ERROR", "Done"}));
  EXPECT_TRUE(grid.Lines().empty());
}

// --- Degenerate panels and read-back bounds ---

TEST(StatusGridDegenerate, NarrowPanelsKeepLineLength) {
  // These widths give 0 to 3 columns, fewer than "  the same" and even "100%" need. Both must be
  // cut so that the row keeps its exact length. The height of 32 gives two rows, so Lines()[0]
  // exists even at width 0.
  for (const int width : {0, 8, 16, 24}) {
    SCOPED_TRACE(width);
    StatusGrid grid(PanelGeometry{width, 32, 8, 16});
    grid.Add("Writing");
    grid.Status("the same", 4, kAttrSuccess);
    grid.Progress(100, 100, 1);
    const auto columns = static_cast<std::size_t>(width / 8);
    EXPECT_EQ(grid.Lines()[0].size(), columns);
    EXPECT_EQ(grid.CurrentProgress().left, width);
  }
}

TEST_F(StatusGridTest, CellAttributeOutsideGridIsPlain) {
  grid.Add("Step");
  // A width of 255 is limited to the line and colours all of row 1, so a read just beside the grid
  // cannot pass merely because its neighbours are plain. The pair 2, 5 lies inside the grid, on a
  // row without a step.
  grid.Status("x", 255, kAttrError);
  for (const auto& [line, column] :
       std::vector<std::pair<int, int>>{{0, 1}, {4, 1}, {1, 0}, {1, 256}, {-1, -1}, {2, 5}}) {
    EXPECT_EQ(grid.CellAttribute(line, column), 0) << line << "," << column;
  }
  EXPECT_EQ(grid.CellAttribute(1, 1), kAttrError);
}

// --- Colours ---

constexpr Rgb kBlack{0, 0, 0};

struct GridColourCase {
  const char* name;
  uint8_t attribute;
  Rgb face;
  Rgb colour;
  bool bold;
};

class StatusGridColour : public ::testing::TestWithParam<GridColourCase> {};

TEST_P(StatusGridColour, FromAttributeAndFaceBrightness) {
  const GridColourCase& c = GetParam();
  EXPECT_EQ(AttributeColour(c.attribute, c.face, kBlack), c.colour);
  EXPECT_EQ(AttributeBold(c.attribute), c.bold);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusGridColour,
    ::testing::Values(GridColourCase{"SuccessOnBrightFace", kAttrSuccess, {240, 240, 240}, {0, 0xD0, 0}, true},
                      GridColourCase{"SuccessOnGreyFace", kAttrSuccess, {192, 192, 192}, {0, 0xFF, 0}, true},
                      GridColourCase{"SumAtThresholdIsPure", kAttrError, {224, 224, 224}, {0xFF, 0, 0}, true},
                      GridColourCase{"SumAboveThresholdIsDark", kAttrError, {225, 224, 224}, {0xD0, 0, 0}, true},
                      GridColourCase{"IdentifierBlue", kAttrIdentifier, {192, 192, 192}, {0, 0, 0xFF}, true},
                      GridColourCase{"Yellow", 3, {192, 192, 192}, {0xFF, 0xFF, 0}, false},
                      GridColourCase{"White", 7, {240, 240, 240}, {0xD0, 0xD0, 0xD0}, false},
                      GridColourCase{"PlainIsTextColour", 0, {240, 240, 240}, kBlack, false},
                      GridColourCase{"BoldAloneIsTextColour", kAttrBold, {240, 240, 240}, kBlack, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above passes black as the text colour, which a fixed black would also satisfy; three
// different channel values show that the argument itself comes back.
TEST(StatusGridColours, PlainCellUsesTextColour) {
  EXPECT_EQ(AttributeColour(0, {240, 240, 240}, {10, 20, 30}), (Rgb{10, 20, 30}));
}

// Each channel is (7 * face + text) / 8, rounded down. In the last case (7 * 240 + 255) / 8 =
// 241.875 gives 241, and (0 + 255) / 8 gives 31.
TEST(StatusGridColours, ShadeIsSevenEighthsFace) {
  EXPECT_EQ(PanelShadeColour({240, 240, 240}, kBlack), (Rgb{210, 210, 210}));
  EXPECT_EQ(PanelShadeColour({192, 192, 192}, kBlack), (Rgb{168, 168, 168}));
  EXPECT_EQ(PanelShadeColour({240, 0, 255}, {255, 255, 255}), (Rgb{241, 31, 255}));
}

}  // namespace
}  // namespace isp
