/*
 * Builds the dialog that sets which received blocks are shown, the pages' font and colours, the
 * call sign, the log folder and switches, the block server's port and format, and the wave
 * recording of the sound card. The constructor builds every control first and then fills them from
 * a copy of the settings. Buttons open common dialogs that change member copies such as the font
 * record, colours, folder and wave path. accept() parses the port into serverPortNumber_, and
 * StoreTo then copies the controls and members back. RunOutputSetupDialog ties these steps
 * together.
 */
#include "OutputSetupDialog.h"
#include "LibraryCalls.h"

#include "DialogUnits.h"
#include "LogFiles.h"
#include "TextAppearance.h"
#include "moravel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

namespace {

// Caps what the call sign edit takes.
constexpr int kMaxCallsignLength = 20;
// one minute of 16-bit mono audio at 8000 samples/s
constexpr qint64 kBytesPerMinute = 960000;
// the history switch's row under the two log switches, in dialog units
constexpr int kHistoryRow = 13;

// Call signs are written in capitals, whatever the keyboard's state.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Always Acceptable: the text is rewritten in place to capitals, so "ab1cd" typed shows and is
    // stored as "AB1CD".
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

COutputSetupDialog::COutputSetupDialog(const TelvarSettings& settings, CommonDialogs& commonDialogs, QWidget* parent,
                                       const QDate& today)
    : QDialog(parent),
      commonDialogs_(commonDialogs),
      today_(today)
{
    // LoadFrom writes into the widgets, so they must exist first.
    BuildControls();
    LoadFrom(settings);
}

void COutputSetupDialog::BuildControls()
{
    setWindowTitle(QStringLiteral("Data Output/Display Setup"));
    const DialogUnits units(font());
    // Dialog units scale with the font; the history row adds kHistoryRow units of height to the
    // fixed size.
    setFixedSize(units.ToPixels(0, 0, 320, 219 + kHistoryRow).size());

    units.Place(new QGroupBox(QStringLiteral("Data Display Filters"), this), 7, 3, 88, 54);
    requireGoodCrc_ = units.Place(new QCheckBox(QStringLiteral("Require Good CRC"), this), 14, 15, 78, 10);
    showABlocks_ = units.Place(new QCheckBox(QStringLiteral("Display A-Blocks"), this), 14, 28, 78, 10);
    showEBlocks_ = units.Place(new QCheckBox(QStringLiteral("Display E-Blocks"), this), 14, 41, 78, 10);

    units.Place(new QGroupBox(QStringLiteral("Text Options"), this), 100, 3, 88, 54);
    fontButton_ = units.Place(new QPushButton(QStringLiteral("Font..."), this), 107, 14, 74, 13);
    connect(fontButton_, &QPushButton::clicked, this, &COutputSetupDialog::ChooseFont);
    backColourButton_ = units.Place(new QPushButton(QStringLiteral("BkGnd Color..."), this), 107, 29, 74, 13);
    connect(backColourButton_, &QPushButton::clicked, this, &COutputSetupDialog::ChooseBackColour);
    autoView_ = units.Place(new QCheckBox(QStringLiteral("AutoView Toggle"), this), 107, 44, 78, 10);

    auto* callsignLabel = units.Place(new QLabel(QStringLiteral("Call Sign"), this), 14, 66, 36, 8);
    callsign_ = units.Place(new QLineEdit(this), 52, 64, 80, 12);
    callsign_->setMaxLength(kMaxCallsignLength);
    callsign_->setAlignment(Qt::AlignCenter);
    callsign_->setValidator(new UpperCaseValidator(callsign_));
    callsignLabel->setBuddy(callsign_);
    // Each edit to the call sign rewrites the log file names in the two log captions.
    connect(callsign_, &QLineEdit::textChanged, this, &COutputSetupDialog::ShowLogFileNames);

    units.Place(new QGroupBox(QStringLiteral("Data Logging"), this), 7, 86, 306, 62 + kHistoryRow);
    folderButton_ = units.Place(new QPushButton(QStringLiteral("Select Folder..."), this), 14, 97, 60, 14);
    connect(folderButton_, &QPushButton::clicked, this, &COutputSetupDialog::ChooseFolder);
    folderLabel_ = units.Place(new QLabel(QStringLiteral("Folder"), this), 80, 100, 226, 8);
    logRaw_ = units.Place(new QCheckBox(this), 14, 116, 162, 10);
    units.Place(new QLabel(QStringLiteral("All 512 byte data blocks are saved."), this), 180, 109, 130, 8);
    units.Place(new QLabel(QStringLiteral("If CRC is bad then the first character"), this), 180, 117, 130, 8);
    units.Place(new QLabel(QStringLiteral("of that block is marked with bit 7=1."), this), 180, 125, 130, 8);
    logTlm_ = units.Place(new QCheckBox(this), 14, 135, 162, 10);
    units.Place(new QLabel(QStringLiteral("Only good CRC blocks saved."), this), 180, 136, 130, 8);
    logHistory_ = units.Place(new QCheckBox(QStringLiteral("History (CSV)"), this), 14, 148, 162, 10);
    units.Place(new QLabel(QStringLiteral("Page values of good A blocks."), this), 180, 149, 130, 8);

    units.Place(new QGroupBox(QStringLiteral("Network Server Setup"), this), 193, 3, 120, 80);
    serverEnabled_ = units.Place(new QCheckBox(QStringLiteral("Enable Server"), this), 200, 15, 88, 10);
    auto* portLabel = units.Place(new QLabel(QStringLiteral("Socket"), this), 200, 30, 26, 8);
    serverPort_ = units.Place(new QLineEdit(this), 228, 28, 44, 12);
    serverPort_->setAlignment(Qt::AlignCenter);
    portLabel->setBuddy(serverPort_);
    // The button ids 0..2 follow this order and are the values kept in ServerDataFormat.
    static const char* const kFormatCaptions[] = {"P3T Format Data", "Vantor Frame Data", "Frequency Data"};
    dataFormat_ = new QButtonGroup(this);
    for (int format = 0; format < 3; ++format) {
        dataFormat_->addButton(units.Place(new QRadioButton(QString::fromLatin1(kFormatCaptions[format]), this), 200,
                                           44 + 12 * format, 88, 10),
                               format);
    }

    units.Place(new QGroupBox(QStringLiteral("Audio  .wav  file Logging Setup"), this), 7, 151 + kHistoryRow, 306, 46);
    recordWave_ = units.Place(new QCheckBox(QStringLiteral("Log Sound to 8000 Hz, 16 bit Wave File"), this), 14,
                              162 + kHistoryRow, 150, 10);
    outWaveButton_ =
        units.Place(new QPushButton(QStringLiteral("Select .wav File....."), this), 170, 160 + kHistoryRow, 74, 14);
    connect(outWaveButton_, &QPushButton::clicked, this, &COutputSetupDialog::ChooseOutWaveFile);
    timestamp_ = units.Place(new QCheckBox(QStringLiteral("Timestamp Filename"), this), 14, 176 + kHistoryRow, 86, 10);
    append_ =
        units.Place(new QCheckBox(QStringLiteral("Append To Existing File"), this), 104, 176 + kHistoryRow, 100, 10);
    // clicked fires only on a user's click, not on setChecked, so LoadFrom calls FollowAppend
    // itself.
    connect(append_, &QCheckBox::clicked, this, &COutputSetupDialog::FollowAppend);
    outWavePathLabel_ =
        units.Place(new QLabel(QStringLiteral("Output Wave File Name"), this), 14, 188 + kHistoryRow, 176, 8);
    diskSpaceLabel_ =
        units.Place(new QLabel(QStringLiteral("xxx Minutes Disk space"), this), 192, 188 + kHistoryRow, 116, 8);

    // The OK and Cancel buttons placed here lead to accept() and reject().
    PlaceOkCancel(this, units, 206, 201 + kHistoryRow);
}

void COutputSetupDialog::LoadFrom(const TelvarSettings& settings)
{
    requireGoodCrc_->setChecked(settings.RequireGoodCrc);
    showABlocks_->setChecked(settings.ShowABlocks);
    showEBlocks_->setChecked(settings.ShowEBlocks);
    textFont_ = settings.TextFont;
    textColor_ = settings.TextColor;
    backColor_ = settings.BackColor;
    autoView_->setChecked(settings.AutoView);
    callsign_->setText(settings.Callsign);
    telemPath_ = settings.TelemPath;
    ShowFitted(folderLabel_, telemPath_);
    logRaw_->setChecked(settings.LogRaw);
    logTlm_->setChecked(settings.LogTlm);
    logHistory_->setChecked(settings.LogHistory);
    // Runs after the call sign is set so the captions carry the stored sign.
    ShowLogFileNames();
    serverEnabled_->setChecked(settings.ServerEnabled);
    serverPortNumber_ = settings.ServerPort;
    // serverPortNumber_ holds the last accepted value; the edit shows it as text until accept()
    // parses it again.
    serverPort_->setText(QString::number(settings.ServerPort));
    const bool knownFormat = settings.ServerDataFormat >= 0 && settings.ServerDataFormat <= 2;
    // A stored format outside 0..2 checks the first button instead, so one button is always
    // checked.
    dataFormat_->button(knownFormat ? settings.ServerDataFormat : 0)->setChecked(true);
    recordWave_->setChecked(settings.RecordWave);
    outWavePath_ = settings.OutWavePath;
    ShowOutWave();
    timestamp_->setChecked(settings.TimestampWaveName);
    append_->setChecked(settings.AppendWave);
    // setChecked above emits no clicked, so the timestamp switch is brought in line with the
    // append switch here.
    FollowAppend();
}

void COutputSetupDialog::StoreTo(TelvarSettings& settings) const
{
    settings.BackColor = backColor_;
    settings.TextColor = textColor_;
    settings.TextFont = textFont_;
    settings.LogRaw = logRaw_->isChecked();
    settings.LogTlm = logTlm_->isChecked();
    settings.LogHistory = logHistory_->isChecked();
    // The number parsed by accept(), not the edit's current text, so this is meant to follow a
    // successful accept().
    settings.ServerPort = serverPortNumber_;
    settings.RequireGoodCrc = requireGoodCrc_->isChecked();
    settings.ShowABlocks = showABlocks_->isChecked();
    settings.ShowEBlocks = showEBlocks_->isChecked();
    // The checked button's id, 0..2 as given in BuildControls.
    settings.ServerDataFormat = dataFormat_->checkedId();
    settings.Callsign = callsign_->text();
    settings.OutWavePath = outWavePath_;
    settings.RecordWave = recordWave_->isChecked();
    settings.TimestampWaveName = timestamp_->isChecked();
    settings.TelemPath = telemPath_;
    settings.AutoView = autoView_->isChecked();
    settings.AppendWave = append_->isChecked();
}

bool COutputSetupDialog::ServerEnabled() const { return serverEnabled_->isChecked(); }

QRadioButton* COutputSetupDialog::DataFormatButton(int format) const
{
    return static_cast<QRadioButton*>(dataFormat_->button(format));
}

QString COutputSetupDialog::DiskSpaceText(long long freeBytes)
{
    // Zero or a negative count gives an empty text, so the label is blank.
    if (freeBytes <= 0) return QString();
    // Integer division: 9,600,000 free bytes give " 10 Minutes Disk Space", and 959,999 give " 0
    // Minutes Disk Space".
    return QStringLiteral(" %1 Minutes Disk Space").arg(freeBytes / kBytesPerMinute);
}

void COutputSetupDialog::ShowLogFileNames()
{
    const QString callsign = callsign_->text();
    static const QString caption = QStringLiteral("Log to File \"%1\"");
    // Gives each log switch the name of the file it writes: .raw for the first and .tlm for the
    // second.
    for (QCheckBox* box : {logRaw_, logTlm_}) {
        const QString extension = box == logRaw_ ? QStringLiteral(".raw") : QStringLiteral(".tlm");
        const QString name = LogFiles::FileName(today_, callsign, extension);
        box->setText(caption.arg(name));
        // The tip is set from the full caption before any shortening, so it always shows the whole
        // name.
        box->setToolTip(box->text());
        // a long call sign is shortened in the middle of the name, whole in the tip
        const int excess = box->sizeHint().width() - box->width();
        if (excess > 0) {
            // Only the name shrinks, by the overflow: if the caption wants 200 px in a 162 px box,
            // the excess is 38, and the name gets its own width less 38 px.
            const int room = box->fontMetrics().horizontalAdvance(name) - excess;
            box->setText(caption.arg(box->fontMetrics().elidedText(name, Qt::ElideMiddle, room)));
        }
    }
    // The history file's name goes only in a tip, with the same date and call sign and a .csv
    // extension.
    logHistory_->setToolTip(QStringLiteral("A row of the Temperature and Power pages' values for every good A block, "
                                           "in \"%1\"")
                                .arg(LogFiles::FileName(today_, callsign, QStringLiteral(".csv"))));
}

void COutputSetupDialog::ShowOutWave()
{
    ShowFitted(outWavePathLabel_, outWavePath_);
    // The free bytes are asked for at the recording's path, in the file system's encoding, and
    // shown in minutes of recording.
    diskSpaceLabel_->setText(DiskSpaceText(Library().getFreeDiskBytes(QFile::encodeName(outWavePath_).constData())));
}

void COutputSetupDialog::FollowAppend()
{
    // an appended recording keeps the name it has
    if (append_->isChecked()) timestamp_->setChecked(false);
    // While appending, the timestamp switch stays off and greyed out; clearing append frees it
    // again.
    timestamp_->setEnabled(!append_->isChecked());
}

void COutputSetupDialog::ChooseFont()
{
    // The font record is converted at the dialog's vertical dots per inch, both for the initial
    // font and for the chosen one.
    const int dotsPerInch = logicalDpiY();
    const CommonDialogs::FontChoice initial{FontFromRecord(textFont_, dotsPerInch), ColourFromSetting(textColor_)};
    if (const auto chosen = commonDialogs_.ChooseFont(this, initial)) {
        // the dialog shows the pages' face in place of a missing one: untouched, the record stays
        if (chosen->font != initial.font) TakeFont(chosen->font, dotsPerInch, textFont_);
        // The colour is taken from every confirmed choice, even when the font was left as it was.
        textColor_ = SettingFromColour(chosen->colour);
    }
}

void COutputSetupDialog::ChooseBackColour()
{
    if (const auto chosen = commonDialogs_.ChooseColour(this, ColourFromSetting(backColor_))) {
        // Cancel returns nothing and leaves the colour as it was.
        backColor_ = SettingFromColour(*chosen);
    }
}

void COutputSetupDialog::ChooseFolder()
{
    const CommonDialogs::FileRequest request{CommonDialogs::FileRequest::Kind::Folder,
                                             QStringLiteral("Select Telemetry Data Folder"), QString(), QString(),
                                             telemPath_};
    if (const auto chosen = commonDialogs_.ChooseFile(this, request)) {
        // the log names are appended to the folder as it is
        telemPath_ = chosen->endsWith(QLatin1Char('/')) ? *chosen : *chosen + QLatin1Char('/');
    }
    // Runs on cancel too, showing the folder unchanged.
    ShowFitted(folderLabel_, telemPath_);
}

void COutputSetupDialog::ChooseOutWaveFile()
{
    // The request lets the user pick an existing file or give a new name, with "wav" as the
    // default extension.
    const CommonDialogs::FileRequest request{CommonDialogs::FileRequest::Kind::OpenOrNew,
                                             QStringLiteral("Select Recording File"),
                                             QStringLiteral("Wave Files (*.wav)"), QStringLiteral("wav"), outWavePath_};
    if (const auto chosen = commonDialogs_.ChooseFile(this, request)) {
        outWavePath_ = *chosen;
        // Also refreshes the free-space minutes for the new location.
        ShowOutWave();
    }
}

void COutputSetupDialog::accept()
{
    // Any whole number that fits an int is taken; otherwise the message is shown.
    const auto port =
        TakeWholeNumber(serverPort_, INT_MIN, INT_MAX, QStringLiteral("Please enter an integer."), commonDialogs_);
    // Returning without QDialog::accept keeps the dialog open with the edit as typed.
    if (!port) return;
    serverPortNumber_ = *port;
    QDialog::accept();
}

OutputSetupResult RunOutputSetupDialog(QWidget* parent, TelvarSettings& settings, const DialogRun& run)
{
    COutputSetupDialog dialog(settings, run.Dialogs(), parent);
    OutputSetupResult result;
    // On Cancel the result stays not accepted and the settings are untouched.
    if (run.Exec(dialog) != QDialog::Accepted) return result;
    dialog.StoreTo(settings);
    result.accepted = true;
    // Read from the still-open dialog after StoreTo, since StoreTo leaves the server switch out.
    result.serverEnabled = dialog.ServerEnabled();
    return result;
}
