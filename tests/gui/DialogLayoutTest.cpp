#include <gtest/gtest.h>

#include <QComboBox>
#include <QFont>
#include <memory>

#include "keytrig/model/Model.h"
#include "keytrig/resources/DialogUnits.h"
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
    EXPECT_EQ(ToPixels(DialogRect{407, 7, 50, 14}, units), QRect(611, 11, 75, 23));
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
    const auto model = std::make_unique<Model>();
    CKeySettingsDlg dialog(*model);
    const DialogBaseUnits units = BaseUnitsOf(dialog.font());
    EXPECT_EQ(dialog.size(), ToPixels(464, 316, units));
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
    const auto model = std::make_unique<Model>();
    CKeySettingsDlg keySettings(*model);
    CSetAllDlg setAll(*model);
    CRandomGeneratorDlg randomGenerator(*model);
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
        ASSERT_EQ(l.list->count(), l.count);
        EXPECT_EQ(l.list->itemText(0), l.first);
        EXPECT_EQ(l.list->itemText(l.count - 1), l.last);
        for (int i = 1; i < l.count; ++i) {
            EXPECT_NE(l.list->itemText(i), l.list->itemText(i - 1));
        }
    }
    EXPECT_EQ(setAll.windowTitle(), "Set All Key's Values");
    EXPECT_EQ(randomGenerator.windowTitle(), "Random Generator");
}

}  // namespace

}  // namespace keytrig::test
