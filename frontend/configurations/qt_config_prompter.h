#pragma once
// The configuration window's dialogs as Qt shows them.
#include <QString>

#include "frontend/configurations/config_environment.h"

class QWidget;

namespace zentrio::frontend {

// "INI files (*.ini)|*.ini|All files (*.*)|*.*" as a Qt name filter list;
// "*.*" becomes "*" so that "All files" also lists names without a dot.
QStringList qt_name_filters(std::string_view filter);

class QtConfigPrompter : public ConfigPrompter {
  public:
    explicit QtConfigPrompter(QWidget* owner) : owner_(owner) {}

    void message(const std::string& text) override;
    bool confirm(const std::string& text) override;
    std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                     const std::string& default_text) override;
    std::optional<std::string> open_file(const FileDialogRequest& request) override;
    std::optional<std::string> save_file(const FileDialogRequest& request) override;
    bool enter_configuration(LockDialog& dialog) override;
    void wait_cursor(bool on) override;

    void set_owner(QWidget* owner) { owner_ = owner; }

  private:
    QWidget* owner_;
};

}  // namespace zentrio::frontend
