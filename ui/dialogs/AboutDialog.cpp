/*
 * Builds the About dialog. The application icon sits left of a column of labels: the program's
 * version, the library's version as read at construction, a description, and the path of the
 * settings file. An OK button sits below. Sizes are derived from dialog units of the dialog's own
 * font.
 */
#include "AboutDialog.h"
#include "LibraryCalls.h"

#include "DialogUnits.h"
#include "Icons.h"

#include "moravel.h"
#include "telvar_version.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

CAboutDialog::CAboutDialog(const QString& storeFileName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Telvar"));
    const DialogUnits form(font());
    // The minimum is 235 by 97 dialog units, converted to pixels with this font.
    setMinimumSize(form.XToPixels(235), form.YToPixels(97));

    QLabel* icon = new QLabel(this);
    icon->setPixmap(Icons::Application().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    QVBoxLayout* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QStringLiteral("Vantor Telemetry Decoder"), this));
    texts->addWidget(new QLabel(QStringLiteral("Version " TELVAR_VERSION_TEXT), this));
    // The object name lets this label be found by name with findChild.
    QLabel* library = new QLabel(LibraryVersionText(Library().getDLLVersion()), this);
    library->setObjectName(QStringLiteral("libraryVersion"));
    texts->addWidget(library);
    texts->addWidget(new QLabel(QStringLiteral("Receives and decodes 400 bit/s BPSK satellite telemetry."), this));
    QLabel* store = new QLabel(QStringLiteral("Settings: ") + storeFileName, this);
    // The path can be selected and copied with the mouse.
    store->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(store);

    QHBoxLayout* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addSpacing(form.XToPixels(8));
    // Stretch factor 1 gives the text column all the extra width.
    body->addLayout(texts, 1);

    QDialogButtonBox* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
}

QString CAboutDialog::LibraryVersionText(int libraryVersion)
{
    char text[64];
    // The version is read as hundredths: 126 becomes "1.26" and 134 becomes "1.34".
    std::snprintf(text, sizeof text, "Moravel.dll Version = %3.2f", libraryVersion * 0.01);
    return QString::fromLatin1(text);
}
