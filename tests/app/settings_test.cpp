// Settings.ini, the user folder, the autostart entry and the dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/settings/adapters.h"
#include "app/settings/autostart.h"
#include "app/settings/known_folders.h"
#include "app/settings/settings.h"
#include "app/settings/setup_form.h"
#include "app/settings/user_folder.h"
#include "core/ini_file.h"
#include "frontend/configurations/config_settings.h"

using namespace zentrio;

// Every slot shares one temporary folder. Each test therefore works in its own subfolder or under
// its own file name.
class SettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Joins a name onto the temporary folder. The result may name a subfolder that does not exist
    // yet.
    std::string path(const char* name) const {
        return (dir_.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }

  private slots:
    // A missing file is not an error here, and every field is reset: the preset port 7 comes back
    // as 1234. The first default folder becomes the work folder and the second the recording
    // folder.
    void defaults_without_a_file() {
        Settings s;
        s.local_port = 7;
        read_settings(path("none/Settings.ini"), {"/home/u/Documents", "/home/u/Videos"}, s);
        QCOMPARE(s.local_port, int64_t{1234});
        QCOMPARE(s.remote_port, int64_t{1234});
        QCOMPARE(s.local_ip, std::string("0.0.0.0"));
        QCOMPARE(s.remote_ip, std::string("0.0.0.0"));
        QCOMPARE(s.vlc_path, std::string("vlc"));
        QCOMPARE(s.record_dir, std::string("/home/u/Videos"));
        QCOMPARE(s.work_dir, std::string("/home/u/Documents"));
        QCOMPARE(s.layout, -1);
        QVERIFY(!s.auto_start && !s.auto_open);
    }

    // A Settings.ini that exists but cannot be read or decoded is the
    // user's: the program runs on defaults and no writer touches it.
    void a_file_that_cannot_be_used_is_never_written_over() {
        // Makes UTF-16LE bytes from ASCII: the FF FE mark, then each character followed by a zero
        // byte.
        auto utf16 = [](const std::string& ascii) {
            std::string out = "\xFF\xFE";
            for (char c : ascii) out += {c, '\0'};
            return out;
        };
        // The user's keys, then the damage.
        const std::string keys = utf16(
            "[General]\r\nReceiver=emulator:/home/u/plan.ini\r\n[Configuration]\r\n"
            "Last=/home/u/lists/Zentrio.ini\r\nChannel=4\r\n[Streaming]\r\nLocal_Port=5000\r\n");
        struct Case {
            const char* name;
            std::string bytes;  // empty: a folder where the file should be
        };
        // "odd" appends a single byte so the UTF-16 length is uneven. "surrogate" ends the text on
        // a surrogate unit with no partner. "unreadable" puts a folder where the file should be.
        const Case cases[] = {
            {"odd", keys + "X"},
            {"surrogate", keys + std::string("A\0=\0\x00\xD8", 6)},
            {"unreadable", ""},
        };
        for (const Case& c : cases) {
            const QString folder = dir_.path() + QStringLiteral("/broken-") + QLatin1String(c.name);
            QDir().mkpath(folder);
            const std::string file = (folder + QStringLiteral("/Settings.ini")).toStdString();
            // mkpath on the file's own path makes a folder of that name, so the read fails without
            // any bytes written.
            if (c.bytes.empty()) {
                QDir().mkpath(QString::fromStdString(file));
            } else {
                QFile f(QString::fromStdString(file));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(c.bytes.data(), qint64(c.bytes.size()));
            }
            Settings s;
            std::string error;
            // Reading fails with a message, and the settings keep their defaults instead of partly
            // decoded keys.
            QVERIFY2(!read_settings(file, {"/d", "/v"}, s, &error), c.name);
            QVERIFY2(!error.empty(), c.name);
            QCOMPARE(s.local_port, int64_t{1234});  // defaults
            // Every writer that touches Settings.ini refuses the damaged file: settings, layout,
            // configuration list and channel.
            QVERIFY(!write_settings(file, s, &error));
            QVERIFY2(error.find("left as it is") != std::string::npos, error.c_str());
            QVERIFY(!write_layout(file, 3));
            QVERIFY(!frontend::write_config_list(file, "/other.ini"));
            QVERIFY(!frontend::write_config_channel(file, 1));
            // The original bytes must survive unchanged.
            if (!c.bytes.empty()) {
                QFile f(QString::fromStdString(file));
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
            }
            // No temporary or backup file, hidden or not, may be left beside it. The folder case
            // counts zero because a folder is not a file.
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(),
                     c.bytes.empty() ? 0 : 1);
        }
    }

    // A UTF-16LE file seeded with only a Configuration section. Saving from the dialog must keep
    // that section and the encoding.
    void dialog_round_trip_keeps_other_sections() {
        const std::string file = path("rt/Settings.ini");
        QDir().mkpath(dir_.path() + QStringLiteral("/rt"));
        IniFile seed(IniFile::Encoding::Utf16LeBom);
        seed.write_string("Configuration", "Last", "/home/u/Zentrio.ini");
        seed.write_int("Configuration", "Channel", 3);
        QVERIFY(seed.save(file));

        Settings s;
        read_settings(file, {"/d", "/v"}, s);
        TSetupForm form(nullptr, s, file, "Zentrio - KIRO", "/opt/zentrio/zentrio",
                        path("rt/autostart"));
        QStringList tabs;
        // Only visible tabs are counted, so hidden pages do not appear in the list.
        for (int i = 0; i < form.PageControl->count(); ++i)
            if (form.PageControl->isTabVisible(i)) tabs << form.PageControl->tabText(i);
        QCOMPARE(tabs, (QStringList{"General", "Streaming"}));
        QCOMPARE(form.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(form.LanguageBox->currentText(), QStringLiteral("English (default)"));
        QVERIFY(!form.LanguageBox->isEnabled());
        form.set_adapter_entries({"eth0 (10.0.0.2)", "Intel(R) Ethernet (192.168.1.5)"});
        form.AdapterBox->setCurrentIndex(1);
        form.AutoOpenBox->setChecked(true);
        // Spaces around the text fields are trimmed before saving, as the read-back values show.
        form.WorkEdit->setText(QStringLiteral("  /data/work  "));
        form.VLCEdit->setText(QStringLiteral("/usr/bin/vlc "));
        form.OptionsEdit->setText(QStringLiteral(" --no-video-title"));
        form.LocalPortEdit->setText(QStringLiteral("5004"));
        form.RemoteIPEdit->setText(QStringLiteral("127.0.0.1"));
        form.RemotePortEdit->setText(QStringLiteral("6000"));
        QVERIFY(form.OKBitBtnClick());
        QCOMPARE(form.result(), int(QDialog::Accepted));

        QFile raw(QString::fromStdString(file));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // The file is rewritten as UTF-16LE with its mark, matching the seed.
        QVERIFY(bytes.startsWith("\xFF\xFE"));  // UTF-16LE with its mark

        Settings back;
        read_settings(file, {"/d", "/v"}, back);
        QCOMPARE(back.work_dir, std::string("/data/work"));
        QCOMPARE(back.vlc_path, std::string("/usr/bin/vlc"));
        QCOMPARE(back.vlc_options, std::string("--no-video-title"));
        QCOMPARE(back.local_port, int64_t{5004});
        QCOMPARE(back.local_ip, std::string("192.168.1.5"));
        QCOMPARE(back.remote_ip, std::string("127.0.0.1"));
        QCOMPARE(back.remote_port, int64_t{6000});
        QVERIFY(back.auto_open);
        IniFile check;
        QVERIFY(check.load(file));
        // The Configuration key written before the dialog opened is still there after it saved.
        // The check boxes are stored as "1" and "0".
        QCOMPARE(check.read_string("Configuration", "Last"), std::string("/home/u/Zentrio.ini"));
        QCOMPARE(check.read_string("General", "Auto_Open"), std::string("1"));
        QCOMPARE(check.read_string("General", "Auto_Start"), std::string("0"));

        // write_layout changes only the layout key; the streaming values read back as before.
        QVERIFY(write_layout(file, 4));
        read_settings(file, {"/d", "/v"}, back);
        QCOMPARE(back.layout, 4);
        QCOMPARE(back.remote_port, int64_t{6000});
    }

    // The entry whose parenthesised address matches local_ip is preselected. With no match the
    // first entry is chosen, and with no entries nothing (-1) is.
    void adapter_of_the_saved_address_is_preselected() {
        Settings s;
        s.local_ip = "192.168.1.5";
        TSetupForm form(nullptr, s, path("pre/Settings.ini"), "Zentrio - KIRO", "/x",
                        path("pre/a"));
        QStringList messages;
        form.set_message_sink([&](const QString& t, const QString&) { messages << t; });
        form.set_adapter_entries({"lo (127.0.0.1)", "Intel(R) Ethernet (192.168.1.5)"});
        QCOMPARE(form.AdapterBox->currentIndex(), 1);
        s.local_ip = "10.9.9.9";
        form.set_adapter_entries({"lo (127.0.0.1)", "eth0 (10.0.0.2)"});
        QCOMPARE(form.AdapterBox->currentIndex(), 0);
        form.set_adapter_entries({});
        QCOMPARE(form.AdapterBox->currentIndex(), -1);
        form.LocalPortEdit->setText(QStringLiteral("1234"));
        // With no adapter chosen, the saved address falls back to 0.0.0.0. Saving into a folder
        // that does not exist yet raises no message.
        QVERIFY(form.OKBitBtnClick());  // the user folder is made on the first write
        QVERIFY(messages.isEmpty());
        QCOMPARE(s.local_ip, std::string("0.0.0.0"));
    }

    // An empty port is refused with one message and nothing is written. Fields read before the
    // check have already been copied into the settings, so the VLC path takes effect for this run
    // anyway.
    void empty_port_stops_before_writing() {
        const std::string file = path("bad/Settings.ini");
        Settings s;
        read_settings(file, {"/d", "/v"}, s);
        TSetupForm form(nullptr, s, file, "Zentrio - KIRO", "/opt/zentrio/zentrio",
                        path("bad/autostart"));
        QStringList messages;
        form.set_message_sink([&](const QString& t, const QString&) { messages << t; });
        form.VLCEdit->setText(QStringLiteral("/usr/bin/vlc"));
        form.LocalPortEdit->setText(QString());
        QVERIFY(!form.OKBitBtnClick());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(s.vlc_path, std::string("/usr/bin/vlc"));  // in effect for this run
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
        // A port beyond 65535 is refused the same way.
        form.LocalPortEdit->setText(QStringLiteral("99999"));
        QVERIFY(!form.OKBitBtnClick());
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
    }

    void autostart_entry_follows_the_check_box() {
        const std::string dir = path("autostart");
        // The autostart name is the title up to the dash, including the space before it. A title
        // without the dash gives an empty name.
        QCOMPARE(autostart_name("Zentrio - KIRO"), std::string("Zentrio "));
        QVERIFY(autostart_name("Zentrio").empty());
        // The entry is named Zentrio.desktop, without the trailing space of the name. Its Exec
        // line quotes the path, which holds a space.
        QVERIFY(update_run_key("Zentrio - KIRO", "/opt/zen trio/zentrio", true, dir));
        const QString file = QString::fromStdString(dir) + QStringLiteral("/Zentrio.desktop");
        QVERIFY(QFile::exists(file));
        QCOMPARE(read_autostart_command(dir, "Zentrio "), std::string("\"/opt/zen trio/zentrio\""));
        QFile entry(file);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // A desktop file: LF line ends, no mark.
        QCOMPARE(entry.readAll(), QByteArray("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Zentrio \n"
                                             "Exec=\"/opt/zen trio/zentrio\"\n"
                                             "X-GNOME-Autostart-enabled=true\n"));
        // An entry pointing elsewhere is left as it is.
        QVERIFY(update_run_key("Zentrio - KIRO", "/other/zentrio", true, dir));
        QCOMPARE(read_autostart_command(dir, "Zentrio "), std::string("\"/opt/zen trio/zentrio\""));
        QVERIFY(update_run_key("Zentrio - KIRO", "/opt/zen trio/zentrio", false, dir));
        QVERIFY(!QFile::exists(file));
        // No title dash: nothing happens.
        QVERIFY(update_run_key("Zentrio", "/x", true, dir));
        QVERIFY(QDir(QString::fromStdString(dir)).entryList(QDir::Files).isEmpty());
    }

    // The path is trimmed and wrapped in double quotes. Each of ", $ and ` is preceded by two
    // backslashes, and % is doubled, so "/a%b" becomes "/a%%b".
    void autostart_command_quotes_what_the_shell_would_read() {
        QCOMPARE(autostart_command(" /opt/zentrio/zentrio "),
                 std::string("\"/opt/zentrio/zentrio\""));
        QCOMPARE(autostart_command("/a\"b$c`d"), std::string("\"/a\\\\\"b\\\\$c\\\\`d\""));
        QCOMPARE(autostart_command("/a%b"), std::string("\"/a%%b\""));
    }

    // With no store, settings go under the config home and the log under the state home, each in a
    // Zentrio folder with a trailing slash.
    void user_folder_from_the_store_or_the_xdg_folders() {
        const std::string home = path("cfg");
        // Never the program's own folder: settings under the config home,
        // the log under the state home.
        UserFolders f = resolve_user_folders(home, "/home/u/.local/state");
        QCOMPARE(f.settings, home + "/Zentrio/");
        QCOMPARE(f.log, std::string("/home/u/.local/state/Zentrio/"));
        // The store's folder is made before the store is saved.
        QDir().mkpath(QString::fromStdString(home) + QStringLiteral("/Zentrio/1.0"));
        IniFile store;
        store.write_string("Zentrio", "UserPath", "/srv/zentrio");
        QVERIFY(store.save(user_path_store(home)));
        // A stored UserPath gains a trailing slash and replaces both folders, settings and log
        // alike.
        QCOMPARE(read_user_folder(home), std::string("/srv/zentrio/"));
        f = resolve_user_folders(home, "/home/u/.local/state");
        QCOMPARE(f.settings, std::string("/srv/zentrio/"));
        QCOMPARE(f.log, std::string("/srv/zentrio/"));
    }

    // The variables are saved first and restored at the end. A null value means the variable was
    // unset, so it is unset again rather than set empty.
    void xdg_folders_from_the_environment() {
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const QByteArray state = qgetenv("XDG_STATE_HOME");
        const std::string home = QDir::homePath().toStdString();
        qputenv("XDG_CONFIG_HOME", "/srv/cfg");
        qputenv("XDG_STATE_HOME", "/srv/state");
        QCOMPARE(config_home(), std::string("/srv/cfg"));
        QCOMPARE(state_home(), std::string("/srv/state"));
        // Unset, empty or relative: the defaults under the home folder.
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(config_home(), home + "/.config");
        QCOMPARE(state_home(), home + "/.local/state");
        qputenv("XDG_STATE_HOME", "");
        QCOMPARE(state_home(), home + "/.local/state");
        config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
        state.isNull() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", state);
    }

    void adapter_entries_and_their_address() {
        const std::vector<std::string> adapters{"eth0", "Intel(R) Ethernet", "lo", "Loopback"};
        const std::vector<AdapterAddress> addresses{
            {"lo", "127.0.0.1"}, {"eth0", "192.168.1.5"}, {"wlan0", "10.1.1.1"}};
        const auto entries = adapter_entries(adapters, addresses);
        QCOMPARE(entries.size(), size_t{2});
        QCOMPARE(entries[0], std::string("Loopback (127.0.0.1)"));
        QCOMPARE(entry_address(entries[1]), std::string("192.168.1.5"));
        // Text without a parenthesised address yields 0.0.0.0.
        QCOMPARE(entry_address("no address"), std::string("0.0.0.0"));
        // Each interface with an IPv4 address once, in the system's order, as
        // name then description (the name again: Linux has no friendly names).
        std::vector<std::string> listed;
        QVERIFY(list_adapters(listed));
        const std::vector<AdapterAddress> local = local_ipv4_addresses();
        QStringList expected;
        // Each interface is expected once, as its name twice, even if it has several addresses.
        for (const AdapterAddress& a : local) {
            const QString name = QString::fromStdString(a.interface_name);
            if (!expected.contains(name)) expected << name << name;
        }
        QStringList got;
        for (const std::string& item : listed) got << QString::fromStdString(item);
        QCOMPARE(got, expected);
        // So the drop-down offers every local address once.
        QCOMPARE(adapter_entries(listed, local).size(), local.size());
    }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
