#include "keytrig/app/FileDialogs.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::app {

using namespace resources;
using namespace ui;

namespace {
QString Field(DocumentField field) {
    return ToQString(DocumentTemplateField(field));
}

// Tells a regular file's type and icon by its name alone. Qt's own provider reads a file's
// first bytes to guess its type, and reading some files never returns (/proc/kmsg): the
// dialog's folder model would then wait on it for good. Other entries (folders, devices,
// FIFOs) Qt tells from their kind, without reading them.
class NameOnlyIconProvider final : public QFileIconProvider {
  public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        if (!info.isFile()) {
            return QFileIconProvider::icon(info);
        }
        const QMimeType type = ByName(info);
        const QIcon themed =
            QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) {
            return QFileIconProvider::type(info);
        }
        const QMimeType type = ByName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

  private:
    QMimeType ByName(const QFileInfo& info) const {
        return mimeTypes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
    QMimeDatabase mimeTypes_;
};

// Qt's own dialog (a desktop's native one may read what it lists), with the provider.
void Prepare(QFileDialog& dialog, NameOnlyIconProvider& icons) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.setNameFilters({Field(DocumentField::FilterName), QStringLiteral("All Files (*)")});
}

QString Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

// A FIFO or a character device that is there: saved into as it is, as on the command line.
bool IsDevice(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

// Save As: a name typed without an extension gets ".preset" (and the question whether to
// replace a file of that name), except a device's, where Qt's default suffix would turn
// "/dev/full" into "/dev/full.preset".
class SaveDialog final : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

  protected:
    void accept() override {
        setDefaultSuffix({});
        const QStringList typed = selectedFiles();
        if (typed.isEmpty() || !IsDevice(typed.constFirst())) {
            setDefaultSuffix(Field(DocumentField::FilterExtension).mid(1));  // without the dot
        }
        QFileDialog::accept();
    }
};
}  // namespace

QString PromptForOpenFileName(QWidget* parent, const QString& directory) {
    NameOnlyIconProvider icons;
    QFileDialog dialog(parent, QStringLiteral("Open"), directory);
    Prepare(dialog, icons);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(Field(DocumentField::FilterExtension).mid(1));  // without the dot
    return Run(dialog);
}

QString PromptForSaveFileName(QWidget* parent, const QString& suggestedPath) {
    NameOnlyIconProvider icons;
    SaveDialog dialog(parent, QStringLiteral("Save As"));
    Prepare(dialog, icons);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggestedPath);
    return Run(dialog);
}

}  // namespace keytrig::app
