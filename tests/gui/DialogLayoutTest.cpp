/*
 * Builds the dialogs from their templates and measures the Qt widgets that result: positions,
 * sizes, list contents, label widths and icon pixels. Expected geometry is computed from dialog
 * units with ToPixels and the base units of a font, so the checks follow whatever font the test
 * machine supplies. The arithmetic of ToPixels is first pinned with fixed base units of 6 by 13,
 * and the layout test then relies on it. The icon tests compare what is shown against the size
 * that LargestFittingIconSize picks for the screen's pixel ratio.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include "EngineFixture.h"
#include "keytrig/model/KeytrigVersion.h"
#include "keytrig/model/Model.h"
#include "keytrig/resources/DialogTemplates.h"
#include "keytrig/resources/DialogUnits.h"
#include "keytrig/resources/IconResource.h"
#include "keytrig/resources/ResourceIds.h"
#include "keytrig/ui/dialogs/DialogBuilder.h"
#include "keytrig/ui/dialogs/KeySettingsDlg.h"
#include "keytrig/ui/dialogs/RandomGeneratorDlg.h"
#include "keytrig/ui/dialogs/SetAllDlg.h"

namespace keytrig::test {

using namespace model;
using namespace resources;
using namespace ui;

namespace {

TEST(DialogUnits, ScaleByAQuarterCharacterAcrossAndAnEighthDownRounded) {
    const DialogBaseUnits units{6, 13};
    // With 6 by 13 units, x is 407 * 6 / 4 = 610.5, which becomes 611, and y is 7 * 13 / 8 =
    // 11.375, which becomes 11. Width and height are scaled on their own: 50 gives 75, and 14
    // gives 22.75, so 23.
    EXPECT_EQ(ToPixels(DialogRect{407, 7, 50, 14}, units), QRect(611, 11, 75, 23));
    // Exact halves go up: 1 across is 1.5 and becomes 2, and 4 down is 6.5 and becomes 7.
    EXPECT_EQ(ToPixels(DialogRect{1, 1, 2, 4}, units), QRect(2, 2, 3, 7));
    EXPECT_EQ(ToPixels(464, 316, units), QSize(696, 514));
}

TEST(DialogUnits, BaseUnitsComeFromTheFontsCharacterCell) {
    const DialogBaseUnits small = BaseUnitsOf(QFont("DejaVu Sans", 8));
    const DialogBaseUnits large = BaseUnitsOf(QFont("DejaVu Sans", 16));
    EXPECT_GT(small.charWidth, 0);
    EXPECT_GT(small.charHeight, small.charWidth);
    EXPECT_GT(large.charWidth, small.charWidth);
    EXPECT_GT(large.charHeight, small.charHeight);
}

TEST(KeySettingsLayout, ControlsStandWhereTheirDialogUnitsPutThem) {
    const OwnEngine own;
    CKeySettingsDlg dialog(*own.engine);
    // Units are read from the dialog's own font, since another font would scale the expected
    // rectangles differently from the real ones.
    const DialogBaseUnits units = BaseUnitsOf(dialog.font());
    EXPECT_EQ(dialog.size(), ToPixels(464, 316, units));
    // The samples cover the grid's regular spacing. Columns are 30 units apart and rows 14, with 5
    // extra units from column 4 on: StepControlId(7, 11) stands at x = 90 + 7 * 30 + 5 = 305 and y
    // = 62 + 10 * 14 = 202. Page buttons are numbered down each pair before moving right, so + 5
    // is the lower button of the third pair.
    const struct {
        int id;
        DialogRect rect;
    } controls[] = {
        {1, {407, 7, 50, 14}},
        {kKeyListId, {35, 5, 48, 12}},
        {kBpmListId, {35, 20, 48, 12}},
        {kPartListId, {35, 35, 48, 12}},
        {kFirstPageButtonId, {105, 10, 50, 14}},
        {kFirstPageButtonId + 5, {215, 28, 50, 14}},
        {kFirstPageButtonId + 7, {270, 28, 50, 14}},
        {kCaptionBoxId, {325, 10, 75, 35}},
        {1080, {101, 50, 8, 10}},
        {1152, {227, 50, 8, 10}},
        {1206, {317, 50, 8, 10}},
        {StepControlId(0, 1), {90, 62, 29, 12}},
        {StepControlId(3, 17), {180, 286, 29, 12}},
        {StepControlId(4, 9), {215, 174, 29, 12}},
        {StepControlId(7, 11), {305, 202, 29, 12}},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(dialog.Control(c.id)->geometry(), ToPixels(c.rect, units)) << "control " << c.id;
    }
    EXPECT_EQ(dialog.windowTitle(), "Key Settings");
}

TEST(DialogTemplates, ListsHoldTheirItemsInOrder) {
    const OwnEngine own;
    CKeySettingsDlg keySettings(*own.engine);
    CSetAllDlg setAll(*own.engine);
    CRandomGeneratorDlg randomGenerator(*own.engine);
    // Counts include both ends, as in 300 - 20 + 1 = 281 tempos. For the step lists the row is 1 +
    // ParamIndex, because row 0 of a column is not a parameter.
    const struct {
        QComboBox* list;
        int count;
        const char* first;
        const char* last;
    } lists[] = {
        {keySettings.List(kKeyListId), 128, "0", "127"},
        {keySettings.List(kBpmListId), 281, "20", "300"},
        {keySettings.List(kPartListId), 11, "Audio In", "Slice"},
        {keySettings.List(StepControlId(2, 1 + ParamIndex(StepParam::MotionSeqType))), 3, "0", "2"},
        {keySettings.List(StepControlId(6, 1 + ParamIndex(StepParam::EffectType))), 11, "0", "10"},
        {setAll.List(kSetAllFirstListId + 6), 2, "Off", "On"},
        {setAll.List(kSetAllFirstListId + 12), 11, "Reverb", "Wah"},
        {setAll.List(kSetAllFirstListId + 18), 128, "0", "127"},
        {randomGenerator.List(kFirstLimit1ListId), 281, "20", "300"},
        {randomGenerator.List(kFirstLimit2ListId + 10), 128, "0", "127"},  // DelayTime
        {randomGenerator.List(kFirstLimit2ListId + 11), 128, "0", "127"},  // EffectParam1
        {randomGenerator.List(kFirstLimit1ListId + 13), 2, "0", "1"},
    };
    for (const auto& l : lists) {
        // A wrong count ends the test here, as the last item's index is derived from it.
        ASSERT_EQ(l.list->count(), l.count);
        EXPECT_EQ(l.list->itemText(0), l.first);
        EXPECT_EQ(l.list->itemText(l.count - 1), l.last);
        // Comparing neighbours catches an item inserted twice in a row, which a correct count with
        // correct ends would not reveal.
        for (int i = 1; i < l.count; ++i) {
            EXPECT_NE(l.list->itemText(i), l.list->itemText(i - 1));
        }
    }
    EXPECT_EQ(setAll.windowTitle(), "Set All Key's Values");
    EXPECT_EQ(randomGenerator.windowTitle(), "Random Generator");
}

// The label gets the font's own widths: wide enough whatever the font and its size.
TEST(AboutBoxLayout, TheVersionLabelIsWideEnoughInEveryFontAndSize) {
    const QString text = QStringLiteral("Keytrig Version ") + model::kKeytrigVersion;
    for (const char* family : {"", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
        for (int pointSize : {6, 8, 9, 10, 12, 16, 24, 36}) {
            SCOPED_TRACE(std::string(family) + " " + std::to_string(pointSize) + " pt");
            DialogTemplate about = AboutTemplate();
            // The empty family keeps the font name that the template itself carries, so the
            // shipped font is measured too.
            if (*family != '\0') {
                about.fontName = family;
            }
            about.pointSize = pointSize;
            QDialog dialog;
            BuildDialog(dialog, about);
            QLabel* label = nullptr;
            // Both the icon and the version text are QLabels; the icon's has no text, which is how
            // the two are told apart.
            for (QLabel* child : dialog.findChildren<QLabel*>()) {
                if (!child->text().isEmpty()) {
                    label = child;
                }
            }
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), text);
            // The text is measured with the metrics of the label after BuildDialog has given it
            // its font, not with the default font of the application.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->width());
            const QPushButton* ok = dialog.findChild<QPushButton*>();
            ASSERT_NE(ok, nullptr);
            // QRect::right() is left + width - 1, the last column inside the label, so a strict
            // comparison lets the two touch but not overlap.
            EXPECT_LT(label->geometry().right(), ok->geometry().left());
        }
    }
}

TEST(IconResource, TheLargestDrawingThatFitsIsChosen) {
    // Pairs sit on both sides of the steps: 31 still takes 16 while 32 takes 32. Below the
    // smallest drawing the answer stays 16, and above the largest it stays 256.
    const std::pair<int, int> fits[] = {{1, 16},   {16, 16},   {31, 16},   {32, 32},
                                        {40, 32},  {48, 48},   {63, 48},   {64, 64},
                                        {127, 64}, {128, 128}, {256, 256}, {1000, 256}};
    for (const auto& [devicePixels, size] : fits) {
        EXPECT_EQ(LargestFittingIconSize(devicePixels), size) << devicePixels;
    }
    // QList equality depends on order, so the icon must report its sizes in the same order as
    // IconPixelSizes().
    QList<QSize> drawn;
    for (int size : IconPixelSizes()) {
        drawn.append(QSize(size, size));
    }
    for (int id : {kMainFrameResource, kDocumentIconResource}) {
        EXPECT_EQ(ResourceIcon(id).availableSizes(), drawn) << id;
    }
}

bool SamePixels(const QImage& a, const QImage& b) {
    // Equal sizes are a precondition of the loop, which uses the bounds of one image to read both.
    if (a.size() != b.size()) {
        return false;
    }
    // A pixmap's image and a loaded PNG may be stored in different formats, so both are brought to
    // one. Premultiplying also makes fully transparent pixels equal whatever colour they held.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            if (left.pixel(x, y) != right.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

// Run at the screen's own pixel ratio, and by a second test at a scale of 2: the icon of
// the About box is drawn from the picture of its size on that screen, never scaled up.
TEST(AboutBoxLayout, TheIconIsTheDrawingOfItsSizeOnTheScreen) {
    QDialog dialog;
    BuildDialog(dialog, AboutTemplate());
    const qreal ratio = dialog.devicePixelRatioF();
    // The icon takes 32 logical pixels, so a ratio of 2 asks for 64. A fractional result is cut
    // off: the drawing must fit, and rounding up could select one too large.
    const int devicePixels = static_cast<int>(32 * ratio);
    QLabel* icon = nullptr;
    for (QLabel* child : dialog.findChildren<QLabel*>()) {
        if (child->text().isEmpty()) {
            icon = child;
        }
    }
    ASSERT_NE(icon, nullptr);
    const QPixmap shown = icon->pixmap();
    // The logical size divides the pixel width by the pixmap's own ratio, whereas width() below
    // counts real pixels. At a ratio of 2 the two are 32 and 64.
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(32, 32)) << "ratio " << ratio;
    const int drawn = LargestFittingIconSize(devicePixels);
    EXPECT_EQ(shown.width(), drawn);
    const QImage picture(QStringLiteral(":/icons/keytrig-%1.png").arg(drawn));
    EXPECT_TRUE(SamePixels(shown.toImage(), picture)) << drawn << " px";
}

}  // namespace

}  // namespace keytrig::test
