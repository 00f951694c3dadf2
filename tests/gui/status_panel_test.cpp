// SPDX-License-Identifier: GPL-2.0-or-later
// The status panel widget: what it draws for the grid's cells, the shading of
// a running step, the font it measures, and the title it hands the window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImage>

#include <set>
#include <string>

#include "ui/main_window.h"
#include "ui/tek_status.h"

namespace isp {
namespace {

// qRgb fills in full opacity, so results compare equal to the pixels of an opaque canvas.
QRgb ToRgb(Rgb c) { return qRgb(c.red, c.green, c.blue); }

// A panel at the main window's size and font on a face of the given grey.
struct Panel {
  // Palette and size come first, then EKinit and the font; the closing Clear leaves an empty grid
  // to start from. Setting both palette colours keeps the expected values independent of the
  // desktop's theme.
  explicit Panel(int faceGrey) {
    QPalette palette = status.palette();
    palette.setColor(QPalette::Button, QColor(faceGrey, faceGrey, faceGrey));
    palette.setColor(QPalette::ButtonText, Qt::black);
    status.setPalette(palette);
    status.resize(kDefaultPanelWidth, kDefaultPanelHeight);
    status.EKinit();
    status.SetFontPointSize(kStatusPanelPoints);
    status.Clear();
  }

  // The pixel rectangle of cells first..last (1-based) of a row.
  QRect Cells(int row, int first, int last) const {
    // Cells and rows count from 1 but pixels from 0, hence the subtractions: cells 1 to 7 of row 1
    // start at x 0 and are seven cell widths wide.
    const PanelGeometry& g = status.Grid().Geometry();
    return QRect((first - 1) * g.cellWidth, (row - 1) * g.lineHeight,
                 (last - first + 1) * g.cellWidth, g.lineHeight);
  }

  // QRect's bottom and right are the last pixels inside it, so the loops include them. The alpha
  // byte is forced to full to make the colours comparable with qRgb values.
  std::set<QRgb> Colours(QRect area) const {
    std::set<QRgb> colours;
    const QImage& canvas = status.Canvas();
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) colours.insert(canvas.pixel(x, y) | 0xFF000000u);
    }
    return colours;
  }

  // Counts every pixel that is not exactly the face colour, so the soft edges of glyphs count as
  // well, and so would shading.
  int InkPixels(QRect area) const {
    int ink = 0;
    const QImage& canvas = status.Canvas();
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) ink += canvas.pixel(x, y) != ToRgb(status.FaceColour());
    }
    return ink;
  }

  TEKStatus status;
};

// QFontInfo reports the font Qt really found, not the one asked for. The grid takes whole cells
// and lines only, so a remainder at the right or bottom edge is unused, and the columns stop at
// 255.
TEST(StatusPanel, MeasuresItsFixedPitchFontAtTenPoints) {
  Panel panel(240);
  const QFontInfo font(panel.status.PanelFont());
  EXPECT_TRUE(font.fixedPitch());
  EXPECT_EQ(font.pointSize(), kStatusPanelPoints);
  const PanelGeometry& g = panel.status.Grid().Geometry();
  ASSERT_GT(g.cellWidth, 0);
  EXPECT_EQ(panel.status.Grid().Columns(), std::min(kDefaultPanelWidth / g.cellWidth, 255));
  EXPECT_EQ(panel.status.Grid().Rows(), kDefaultPanelHeight / g.lineHeight);
  EXPECT_GE(panel.status.Grid().Columns(), 60) << "a step line must have room for its text";
}

// One row of the colour table. The name becomes part of the test's name, so it must be unique and
// made of letters and digits; ink is the exact colour expected for the attribute on that face.
struct ColourCase {
  std::string name;
  int faceGrey;
  uint8_t attribute;
  QRgb ink;
};

class StatusPanelColour : public ::testing::TestWithParam<ColourCase> {};

// The result is set flush right, so the two letters of "OK" fill the last two cells and nothing of
// the step text falls into the area examined.
TEST_P(StatusPanelColour, ResultCellsInTheAttributeColour) {
  const ColourCase& c = GetParam();
  Panel panel(c.faceGrey);
  panel.status.Add("Writing");
  panel.status.Status("OK", 4, c.attribute);
  const int columns = panel.status.Grid().Columns();
  const std::set<QRgb> colours = panel.Colours(panel.Cells(1, columns - 1, columns));
  const QRgb face = qRgb(c.faceGrey, c.faceGrey, c.faceGrey);
  EXPECT_TRUE(colours.count(c.ink)) << std::hex << c.ink;
  EXPECT_TRUE(colours.count(face));
  // Nothing but the face, the ink and the blends between them.
  for (QRgb colour : colours) {
    // Smooth glyph edges mix face and ink, so each channel has to lie between the two, with 1 to
    // spare for rounding. For the darker green on a face of 240, green may run from 207 to 241,
    // and red and blue from -1 to 241.
    for (const int shift : {16, 8, 0}) {
      const auto channel = [shift](QRgb rgb) { return static_cast<int>((rgb >> shift) & 0xFF); };
      const int lo = std::min(channel(face), channel(c.ink));
      const int hi = std::max(channel(face), channel(c.ink));
      EXPECT_GE(channel(colour), lo - 1) << std::hex << colour;
      EXPECT_LE(channel(colour), hi + 1) << std::hex << colour;
    }
  }
}

// Inks are darkened on a bright face to stay readable: 240 gets 0xD0, while 192 gets the full
// 0xFF. The face of 224 still gets the full value, so darkening starts above it. Without a colour
// attribute the ink is the palette's black, bold or not.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusPanelColour,
    ::testing::Values(ColourCase{"SuccessOnBrightFace", 240, kAttrSuccess, qRgb(0x00, 0xD0, 0x00)},
                      ColourCase{"SuccessOnGreyFace", 192, kAttrSuccess, qRgb(0x00, 0xFF, 0x00)},
                      ColourCase{"ErrorOnBrightFace", 240, kAttrError, qRgb(0xD0, 0x00, 0x00)},
                      ColourCase{"IdentifierAtTheThreshold", 224, kAttrIdentifier, qRgb(0x00, 0x00, 0xFF)},
                      ColourCase{"Plain", 240, 0, qRgb(0, 0, 0)},
                      ColourCase{"BoldPlain", 240, kAttrBold, qRgb(0, 0, 0)}),
    [](const auto& info) { return info.param.name; });

// Both panels share size and font, so the column count of one serves for both. The seven cells of
// "Writing" must hold equal ink, which shows that bold applies to the result alone.
TEST(StatusPanel, BoldAttributeDrawsHeavierGlyphs) {
  Panel plain(240);
  plain.status.Add("Writing");
  plain.status.Status("HM", 4, 0);
  Panel bold(240);
  bold.status.Add("Writing");
  bold.status.Status("HM", 4, kAttrBold);
  const int columns = plain.status.Grid().Columns();
  EXPECT_GT(bold.InkPixels(bold.Cells(1, columns - 1, columns)),
            plain.InkPixels(plain.Cells(1, columns - 1, columns)));
  // The step text keeps its plain look.
  EXPECT_EQ(bold.InkPixels(bold.Cells(1, 1, 7)), plain.InkPixels(plain.Cells(1, 1, 7)));
}

TEST(StatusPanel, UnfinishedPartOfTheRunningLineIsShaded) {
  Panel panel(240);
  panel.status.Add("Programming");
  panel.status.Progress(45, 100, 1);
  const QImage& canvas = panel.status.Canvas();
  const PanelGeometry& g = panel.status.Grid().Geometry();
  const QRgb face = ToRgb(panel.status.FaceColour());
  const Rgb shade = PanelShadeColour(panel.status.FaceColour(), panel.status.TextColour());
  const Rgb f = panel.status.FaceColour();
  // The expected shade is the face masked with the shade colour, channel by channel. If that
  // equalled the face, the pixel checks below could not tell shaded from unshaded, hence the
  // assertion.
  const QRgb shaded = qRgb(f.red & shade.red, f.green & shade.green, f.blue & shade.blue);
  ASSERT_NE(shaded, face);

  // The band starts at a pixel, not at a cell edge: 45 per cent of the panel's width, rounded
  // down. The pixel before the split is still face and the one at the split is already shaded.
  const int split = kDefaultPanelWidth * 45 / 100;
  const int blankX = 30 * g.cellWidth + 1;  // a blank cell in the finished part
  const int middle = g.lineHeight / 2;
  EXPECT_EQ(canvas.pixel(blankX, middle), face);
  EXPECT_EQ(canvas.pixel(split - 1, middle), face);
  EXPECT_EQ(canvas.pixel(split, middle), shaded);
  EXPECT_EQ(canvas.pixel(split + 40, 1), shaded);
  EXPECT_EQ(canvas.pixel(split + 40, g.lineHeight - 2), shaded);
  // The band spares the line's top and bottom pixel rows.
  EXPECT_EQ(canvas.pixel(split + 40, 0), face);
  EXPECT_EQ(canvas.pixel(split + 40, g.lineHeight - 1), face);
  // The next line is untouched.
  EXPECT_EQ(canvas.pixel(split + 40, g.lineHeight + middle), face);
  EXPECT_EQ(panel.status.Grid().Lines()[0].substr(panel.status.Grid().Columns() - 3), "45%");

  // Done: nothing shaded; "100%" stands in the last four cells.
  panel.status.Progress(100, 100, 1);
  EXPECT_EQ(panel.status.Canvas().pixel(kDefaultPanelWidth - 50, middle), face);
  const int columns = panel.status.Grid().Columns();
  EXPECT_GT(panel.InkPixels(panel.Cells(1, columns, columns)), 0) << "the % sign";
  EXPECT_GT(panel.InkPixels(panel.Cells(1, columns - 3, columns - 3)), 0) << "the 1 of 100";
  EXPECT_EQ(panel.InkPixels(panel.Cells(1, columns - 4, columns - 4)), 0);
  panel.status.Progress(10, 100, 1);  // below the last drawn: ignored
  EXPECT_EQ(panel.status.Canvas().pixel(kDefaultPanelWidth - 50, middle), face);
  panel.status.Add("Verifying");
  // The rule that progress does not go back holds within one step: after Add a 0 counts again, and
  // it shades the new line from its left edge. Status then ends the step and takes the shading
  // away.
  panel.status.Progress(0, 100, 1);
  EXPECT_EQ(panel.status.Canvas().pixel(blankX, g.lineHeight + middle), shaded);
  panel.status.Status("ok", 4, 0);
  EXPECT_EQ(panel.status.Canvas().pixel(blankX, g.lineHeight + middle), face);
}

// The first panel gets one step more than it has rows and so scrolls once; the other skips step 0
// and just fills up. With 20 rows that is 21 steps against 20. Long and short texts alternate and
// the colours change, so pixels left behind by the scroll would show in the comparison.
TEST(StatusPanel, ScrolledPanelLooksLikeAFreshlyWrittenOne) {
  Panel scrolled(240);
  Panel fresh(240);
  const int rows = scrolled.status.Grid().Rows();
  ASSERT_GT(rows, 2);
  for (int i = 0; i <= rows; ++i) {
    const std::string text = "Step " + std::to_string(i) + (i % 2 ? " WWWWWWWWWWWWWWWW" : "");
    scrolled.status.Add(text);
    scrolled.status.Status(i % 3 ? "ok" : "ERROR", 4, i % 3 ? kAttrSuccess : kAttrError);
    if (i == 0) continue;
    fresh.status.Add(text);
    fresh.status.Status(i % 3 ? "ok" : "ERROR", 4, i % 3 ? kAttrSuccess : kAttrError);
  }
  EXPECT_EQ(scrolled.status.Canvas(), fresh.status.Canvas());

  scrolled.status.Clear();
  EXPECT_EQ(scrolled.Colours(scrolled.status.Canvas().rect()).size(), 1u);
}

// The title takes the step's text up to the colon, puts the percentage in front while progress
// runs, and falls back to the plain name when Status ends the step. The 16 characters compared
// reach just into the step's name.
TEST(StatusPanel, WindowTitleFollowsTheRunningStep) {
  TispFORM form;
  EXPECT_EQ(form.windowTitle(), "ISP");
  form.Info1->Add("Writing: page 5");
  EXPECT_EQ(form.windowTitle(), "ISP - Writing");
  form.Info1->Progress(45, 100, 1);
  EXPECT_EQ(form.windowTitle().toStdString().substr(0, 16), "ISP - 45% - Writ");
  form.Info1->Status("ok", 4, kAttrSuccess);
  EXPECT_EQ(form.windowTitle(), "ISP");
  form.Info1->Add("Erasing");
  EXPECT_EQ(form.windowTitle(), "ISP - Erasing") << "without the panel's padding";
}

// Both the 600 characters and the width of 300 exceed the 255 columns a grid can have, so text and
// result must be cut to the line; the canvas must not grow either.
TEST(StatusPanel, OverlongTextsKeepTheLineLength) {
  Panel panel(240);
  const std::string huge(600, 'x');
  panel.status.Add(huge);
  panel.status.Status(huge, 300, kAttrError);
  panel.status.Progress(50, 100, 1);
  const std::string line = panel.status.Grid().Lines()[0];
  EXPECT_EQ(static_cast<int>(line.size()), panel.status.Grid().Columns());
  EXPECT_EQ(panel.status.Canvas().size(), QSize(kDefaultPanelWidth, kDefaultPanelHeight));
}

// A panel that counts how often it is painted.
class CountingPanel : public TEKStatus {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    // The base class still does the painting, so the count comes from a panel that behaves as
    // usual.
    TEKStatus::paintEvent(event);
  }
};

// A run changes its step line far more often than a screen refreshes: the
// shown panel paints at most at the screen's pace, and a hidden one never.
TEST(StatusPanel, PaintsAtMostAtTheScreensPaceAndNeverWhenHidden) {
  CountingPanel hidden;
  CountingPanel shown;
  shown.show();
  // Lets the painting caused by show() happen before the count is taken, so it is not charged to
  // the run.
  QCoreApplication::processEvents();
  const int paintsBefore = shown.paints;

  QElapsedTimer clock;
  clock.start();
  hidden.Add("Writing");
  shown.Add("Writing");
  for (uint32_t done = 1; done <= 400; ++done) {
    hidden.Progress(done, 400, 1);
    shown.Progress(done, 400, 1);
    // Events are handled after every step, which gives an unpaced panel up to 400 chances to
    // paint.
    QCoreApplication::processEvents();
  }
  // Whatever is still pending shows within one more refresh.
  while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  const qint64 elapsedMs = clock.elapsed();

  EXPECT_EQ(hidden.paints, 0);
  EXPECT_GE(shown.paints - paintsBefore, 1) << "the last change shows";
  // One paint per 16 ms plus two to spare: a run of 100 ms may paint at most 6 + 2 = 8 times.
  EXPECT_LE(shown.paints - paintsBefore, elapsedMs / 16 + 2) << elapsedMs << " ms";
  // What is shown is the latest state.
  EXPECT_EQ(shown.Canvas(), hidden.Canvas());
}

}  // namespace
}  // namespace isp
