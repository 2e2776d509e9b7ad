// The two configuration windows driven through their widgets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "frontend/configurations/config_form.h"
#include "frontend/configurations/lock_form.h"
#include "frontend/configurations/qt_config_prompter.h"
#include "tests/frontend/configurations/config_rig.h"
#include "tests/support/pictures.h"

using namespace zentrio::frontend;
using namespace zentrio::frontend::fakes;
using ::testing::_;
using ::testing::Return;
using zentrio::test::is_blank;
using zentrio::test::picture_size;

namespace {

// Creates a single QApplication on the first call and keeps it for the whole process. Qt needs
// `argc` and `argv` to outlive the application, which is why they are static. Every test calls
// this before creating widgets.
void ensure_app() {
    static int argc = 1;
    static char name[] = "config_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Reads one pixel a few pixels inside the widget's edge, which lands in the filled background of
// the status fields.
QColor background(QWidget* w) {
    return w->grab().toImage().pixelColor(6, 6);
}

// `setCurrentIndex` does not emit `activated`, since that signal is for user choices. Emitting it
// here runs the same handlers a real pick in the combo box would run.
void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// What a user does in "Enter new configuration": a standard, a frequency
// typed in, then OK.
std::function<bool(LockDialog&)> fill_lock_form(int standard_index, const char* frequency) {
    // Used as the prompter's `on_lock_dialog`. It drives a real TLockForm over the model it is
    // given. `selectAll` makes the typed text replace the default frequency instead of being
    // appended to it. The return value becomes `enter_configuration`'s answer.
    return [=](LockDialog& model) {
        TLockForm form(model, nullptr);
        form.show();
        choose(form.StandardAdvCBox, standard_index);
        form.FrequencyEdit->selectAll();
        QTest::keyClicks(form.FrequencyEdit, frequency);
        QTest::mouseClick(form.OKButton, Qt::LeftButton);
        return form.result() == QDialog::Accepted;
    };
}

// The row order matters to the tests: row 0 is terrestrial and row 1 is cable, for example the
// 346.000 MHz lock error and "6.88 Mbps" in column 3.
std::vector<ConfigEntry> two_channels() {
    return {config_entry("Mux 1", "DVB-T", "474.166 MHz", "8 MHz", "HP"),
            config_entry("Cable", "DVB-C", "346.000 MHz", "6.88 Mbps", "QAM64")};
}

// Tests adjust `rig` (the list, mock expectations) before calling `make()`. `form_` is declared
// after `rig`, so it is destroyed first, while the environment and prompter it was built with
// still exist.
class ConfigFormTest : public ::testing::Test {
  protected:
    void SetUp() override { ensure_app(); }
    TConfigForm& make() {
        form_ = std::make_unique<TConfigForm>(rig.env, &rig.prompter, nullptr);
        form_->show();
        return *form_;
    }
    void select_row(int row) {
        form_->ConfigsListView->setCurrentItem(form_->ConfigsListView->topLevelItem(row));
    }
    QString cell(int row, int column) {
        return form_->ConfigsListView->topLevelItem(row)->text(column);
    }
    ConfigRig rig;
    std::unique_ptr<TConfigForm> form_;
};

}  // namespace

TEST_F(ConfigFormTest, ShowsTheListTheReceiverAndTheHiddenPlayBoxes) {
    rig.use_list(two_channels());
    TConfigForm& f = make();
    EXPECT_EQ(f.windowTitle(), "Select configuration");
    ASSERT_EQ(f.ConfigsListView->topLevelItemCount(), 2);
    EXPECT_EQ(f.ConfigsListView->headerItem()->text(3), "Bandwidth/ Sym.rate");
    EXPECT_EQ(f.ConfigsListView->columnCount(), 7);  // Flags has no column
    EXPECT_EQ(cell(1, 3), "6.88 Mbps");
    EXPECT_EQ(f.StatusBar->currentMessage(), QString::fromStdString(rig.env.settings.last));
    EXPECT_EQ(f.SerialLabel->text(), "Serial Number: ZNT000042");
    EXPECT_EQ(f.DeviceNameLabel->text(), "Device Name: Zentrio");
    EXPECT_EQ(f.VersionLabel->text(), "Software Version: 1.0.0.19");
    EXPECT_EQ(f.DeviceStatusField->text(), "Initialized");
    EXPECT_EQ(f.UsbStatusField->text(), "Communication OK");
    EXPECT_EQ(background(f.UsbStatusField), QColor(0x2D, 0xC4, 0x5E));
    EXPECT_FALSE(f.PacketsBox->isVisible());
    EXPECT_EQ(f.PacketsBox->currentText(), "Auto");
    EXPECT_EQ(f.PriorityBox->currentText(), "TimeCritical");
    EXPECT_FALSE(f.PlayBitBtn->isEnabled());
    EXPECT_FALSE(f.EditButton->isEnabled());
    EXPECT_TRUE(f.ClearButton->isEnabled());
    EXPECT_TRUE(f.ScanButton->isEnabled());

    // Selecting a row enables play and edit and starts Timer1. Calling the tick handler directly
    // flips the play button's look, and a second tick restores the original image.
    select_row(1);
    EXPECT_TRUE(f.PlayBitBtn->isEnabled());
    EXPECT_TRUE(f.EditButton->isEnabled());
    EXPECT_TRUE(f.Timer1->isActive());
    const QImage normal = f.PlayBitBtn->grab().toImage();
    f.Timer1Timer();
    EXPECT_NE(f.PlayBitBtn->grab().toImage(), normal);  // the other look
    f.Timer1Timer();
    EXPECT_EQ(f.PlayBitBtn->grab().toImage(), normal);
}

// Terrestrial channels keep their exact frequency; cable is rounded to the MHz.
TEST_F(ConfigFormTest, AddedChannelsAreStoredAtTheirFrequency) {
    // `standard_index` is the position in the lock form's standard combo. `stored` is the list's
    // column 2 and `tuned` is the RF source text after locking. For example, cable typed as 346.6
    // is stored as "347.000 MHz" but tuned at 346.600.
    struct Case {
        int standard_index;
        const char* typed;
        const char* stored;
        const char* tuned;
    } cases[] = {{0, "474.166", "474.166 MHz", "DVB-T,  474.166 MHz"},
                 {2, "346.6", "347.000 MHz", "DVB-C,  346.600 MHz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh rig per case names no list file, so each form starts with an empty list.
        ConfigRig r;
        r.prompter.on_lock_dialog = fill_lock_form(c.standard_index, c.typed);
        // Answers the name prompt that follows the accepted lock dialog, which becomes column 0.
        r.prompter.inputs.push_back("News");
        TConfigForm f(r.env, &r.prompter, nullptr);
        f.show();
        QTest::mouseClick(f.AddButton, Qt::LeftButton);
        ASSERT_EQ(f.ConfigsListView->topLevelItemCount(), 1);
        EXPECT_EQ(f.ConfigsListView->topLevelItem(0)->text(0), "News");
        EXPECT_EQ(f.ConfigsListView->topLevelItem(0)->text(2), c.stored);
        EXPECT_EQ(f.DeviceStatusField->text(), "Locked");
        EXPECT_EQ(f.RfSourceField->text(), c.tuned);
        EXPECT_TRUE(f.AddButton->isEnabled());
        EXPECT_TRUE(f.ClearButton->isEnabled());
    }
}

TEST_F(ConfigFormTest, LockFormRebuildsItsFieldsForEachStandard) {
    // Built with 2, the form proposes "Channel 3" as its description and does not let it be
    // edited.
    LockDialog model(2);
    TLockForm form(model, nullptr);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Enter new configuration");
    EXPECT_EQ(form.DescriptionEdit->text(), "Channel 3");
    EXPECT_FALSE(form.DescriptionEdit->isEnabled());
    EXPECT_EQ(form.StandardAdvCBox->currentText(), "DVB-T");
    EXPECT_TRUE(form.OKButton->isEnabled());
    EXPECT_EQ(form.SecondCBox->currentText(), "8 MHz");
    EXPECT_TRUE(form.AutoDetectCheck->isVisible());
    EXPECT_FALSE(form.SymbolRateEdit->isVisible());
    EXPECT_FALSE(form.ThirdCBox->isVisible());
    const QSize size = form.size();
    EXPECT_GE(size.width(), 370);
    EXPECT_GE(size.height(), 160);

    // Each choice rebuilds the labels, defaults and entries of the second and third fields. Index
    // 3 switches the frequency to KHz with a 1,000,000 default.
    choose(form.StandardAdvCBox, 1);
    EXPECT_EQ(form.ThirdLabel->text(), "Lock mode");
    EXPECT_EQ(form.ThirdCBox->currentText(), "Any");
    EXPECT_EQ(form.SecondCBox->count(), 5);

    choose(form.StandardAdvCBox, 3);
    EXPECT_EQ(form.FrequencyLabel->text(), "Frequency (KHz)");
    EXPECT_EQ(form.FrequencyEdit->value(), 1'000'000);
    EXPECT_EQ(form.SecondLabel->text(), "Polarization");
    EXPECT_EQ(form.ThirdLabel->text(), "Band");
    EXPECT_EQ(form.SymbolRateLabel->text(), "Symbol Rate (symb/s)");
    EXPECT_EQ(form.SymbolRateEdit->value(), 27'500'000);
    EXPECT_FALSE(form.AutoDetectCheck->isVisible());
    EXPECT_EQ(form.size(), size);  // fields change, the dialog does not

    choose(form.SecondCBox, 1);
    form.SymbolRateEdit->setValue(22'000'000);
    QTest::mouseClick(form.OKButton, Qt::LeftButton);
    // The stored standard is 2 even though combo index 3 was chosen, so combo positions and
    // standard numbers are not the same. Polarisation 1 comes from the second combo.
    const LockDialogResult r = model.result({});
    EXPECT_EQ(r.request.standard, 2);
    EXPECT_EQ(r.request.polarisation, 1);
    EXPECT_EQ(r.request.symbol_rate, 22'000'000);
}

TEST_F(ConfigFormTest, PlayWithALockedReceiverClosesWithOk) {
    rig.use_list(two_channels());
    // EXPECT_CALL with WillOnce means `ts_mode(3)` must happen exactly once during play.
    EXPECT_CALL(rig.driver, ts_mode(3)).WillOnce(Return(3));
    TConfigForm& f = make();
    select_row(0);
    // A number chosen in the "Packets" box wins over the automatic size.
    emit f.PacketsBox->activated(f.PacketsBox->findText("2048"));
    QTest::mouseClick(f.PlayBitBtn, Qt::LeftButton);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.packets_per_transfer(), 2048);
    EXPECT_EQ(f.priority_index(), 3);
    EXPECT_EQ(f.RfSourceField->text(), "DVB-T, 474.166 MHz");
    // A successful play reports the played row to the main window through the rig's hook.
    EXPECT_EQ(rig.last_configuration_index, 0);
}

TEST_F(ConfigFormTest, PlayAfterALockErrorTriesAgain) {
    rig.use_list(two_channels());
    // The first lock attempt returns 0 (failure) and the second returns 1, so the same row fails
    // once and then succeeds.
    EXPECT_CALL(rig.driver, lock_to_carrier(_)).WillOnce(Return(0)).WillOnce(Return(1));
    TConfigForm& f = make();
    select_row(1);
    QTest::keyClick(f.ConfigsListView, Qt::Key_Return);  // Enter plays
    EXPECT_EQ(f.DeviceStatusField->text(),
              "Lock Error at 346.000 MHz: no carrier found within the lock time");
    EXPECT_EQ(background(f.DeviceStatusField), QColor(Qt::yellow));
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.PlayBitBtn->isEnabled());
    const QPoint row =
        f.ConfigsListView->visualItemRect(f.ConfigsListView->topLevelItem(1)).center();
    // A single click and then a double click at the row's centre. The double click starts play
    // again, which now locks.
    QTest::mouseClick(f.ConfigsListView->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(f.ConfigsListView->viewport(), Qt::LeftButton, {}, row);  // plays
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.DeviceStatusField->text(), "Locked");
}

TEST_F(ConfigFormTest, PlayDoesNothingWhileTheDeviceReportsAnError) {
    rig.use_list(two_channels());
    rig.env.receiver.frontend_status = 2;
    // Times(0) makes the test fail if either the button click or the direct `PlayItem()` call
    // tries to lock.
    EXPECT_CALL(rig.driver, lock_to_carrier(_)).Times(0);
    TConfigForm& f = make();
    EXPECT_EQ(f.DeviceStatusField->text(), "Error 2");
    EXPECT_EQ(background(f.DeviceStatusField), QColor(0xFF, 0xB0, 0xB0));
    select_row(0);
    EXPECT_FALSE(f.PlayBitBtn->isEnabled());
    QTest::mouseClick(f.PlayButton, Qt::LeftButton);
    f.PlayItem();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.DeviceStatusField->text(), "Error 2");
}

TEST_F(ConfigFormTest, SaveAndOpenThroughTheButtons) {
    // Round trip: add a row, save, clear, load, then compare the cells.
    TConfigForm& f = make();
    rig.prompter.on_lock_dialog = fill_lock_form(1, "650.5");
    rig.prompter.inputs = {"T2 mux"};
    QTest::mouseClick(f.AddButton, Qt::LeftButton);
    rig.prompter.save_answer = rig.dir.file("mine");
    QTest::mouseClick(f.SaveButton, Qt::LeftButton);
    // The answer "mine" is saved as "mine.ini", and the status bar shows the full path with that
    // extension.
    EXPECT_EQ(f.StatusBar->currentMessage(), QString::fromStdString(rig.dir.file("mine.ini")));

    QTest::mouseClick(f.ClearButton, Qt::LeftButton);
    EXPECT_EQ(f.ConfigsListView->topLevelItemCount(), 0);
    EXPECT_EQ(f.StatusBar->currentMessage(), "");
    rig.prompter.open_answer = rig.dir.file("mine.ini");
    QTest::mouseClick(f.LoadButton, Qt::LeftButton);
    ASSERT_EQ(f.ConfigsListView->topLevelItemCount(), 1);
    EXPECT_EQ(cell(0, 0), "T2 mux");
    EXPECT_EQ(cell(0, 1), "DVB-T2");
    EXPECT_EQ(cell(0, 2), "650.500 MHz");
    EXPECT_EQ(cell(0, 3), "8 MHz");
    // A list just loaded counts as unchanged.
    EXPECT_FALSE(f.logic().modified());
}

TEST_F(ConfigFormTest, ClosingAChangedListSavesItWhenAsked) {
    rig.use_list(two_channels());
    TConfigForm& f = make();
    select_row(0);
    // Deleting a row marks the list as changed, so closing asks to save.
    QTest::mouseClick(f.DeleteButton, Qt::LeftButton);
    EXPECT_EQ(f.ConfigsListView->topLevelItemCount(), 1);
    f.close();
    // `confirm_answer` defaults to true, so the list is written back to the file named in
    // `settings.last`.
    EXPECT_EQ(rig.prompter.confirms,
              std::vector<std::string>{"Save changes to configuration list?"});
    EXPECT_EQ(f.result(), QDialog::Rejected);
    ConfigurationList on_disk;
    ASSERT_TRUE(on_disk.load(rig.env.settings.last));
    ASSERT_EQ(on_disk.entries.size(), 1u);
    EXPECT_EQ(on_disk.entries[0].caption, "Cable");
}

TEST(QtNameFilters, AllFilesListsNamesWithoutADot) {
    // Pipe-separated description/pattern pairs become Qt name filters holding only the
    // descriptions. "*.*" becomes "*", so names without a dot are listed too.
    EXPECT_EQ(qt_name_filters("INI files (*.ini)|*.ini|All files (*.*)|*.*"),
              (QStringList{"INI files (*.ini)", "All files (*)"}));
}

// Pictures of both windows: each is drawn at its window's size and shows
// something. Written to ZENTRIO_SCREENSHOT_DIR for a look by eye when set.
TEST_F(ConfigFormTest, Screenshots) {
    // Without the variable, the pictures are still checked but not written anywhere.
    const char* out = std::getenv("ZENTRIO_SCREENSHOT_DIR");
    auto shot = [out](QWidget* w, const char* name) {
        const QPixmap picture = w->grab();
        EXPECT_EQ(picture_size(picture).width(), w->width()) << name;
        EXPECT_EQ(picture_size(picture).height(), w->height()) << name;
        EXPECT_FALSE(is_blank(picture)) << name;
        if (out) picture.save(QString(out) + "/" + name);
    };
    rig.use_list({config_entry("BBC One HD", "DVB-T2", "474.000 MHz", "8 MHz", "T2-Base"),
                  config_entry("Local mux", "DVB-T", "506.000 MHz", "8 MHz", "HP"),
                  config_entry("Cable 346", "DVB-C", "346.000 MHz", "6.90 Mbps", "QAM256"),
                  config_entry("Astra 19.2E", "DVB-S2", "1178.000 MHz", "27.50 Mbps", "VH"),
                  config_entry("Mobile", "DVB-T2", "650.000 MHz", "1.7 MHz", "T2-Lite")});
    TConfigForm& f = make();
    select_row(0);
    // A successful play hides the form, so it is shown again before the picture is taken.
    f.PlayItem();
    form_->show();
    // The 50 ms wait lets pending paint events run so the grab shows the drawn window.
    QTest::qWait(50);
    shot(&f, "config_form.png");
    // One tick so the play button is captured in its other look.
    f.Timer1Timer();
    shot(f.PlayBitBtn, "play_button_inverted.png");

    LockDialog model(5);
    TLockForm lock(model, nullptr);
    lock.show();
    QTest::qWait(50);
    shot(&lock, "lock_form_dvbt.png");
    // Combo indices 4 and 2 are the standards named in the picture files.
    choose(lock.StandardAdvCBox, 4);
    shot(&lock, "lock_form_dvbs2.png");
    choose(lock.StandardAdvCBox, 2);
    shot(&lock, "lock_form_dvbc.png");
}
