/*
 * Builds the Hamlib group and runs its radio test. The library's rig models go into a standard
 * item model behind a case-insensitive filter proxy, and the model combo shows that proxy, so text
 * in the find field narrows the combo. Settings pass in through LoadFrom and out through StoreTo;
 * between them lastModel_ holds the model number even while the filter hides it. Test stores the
 * controls into a scratch settings object, asks the library to start a reading and then polls for
 * its result on a timer. A change to model, port or speed during a reading marks it stale, so its
 * answer is dropped.
 */
#include "HamlibRigBox.h"
#include "LibraryCalls.h"

#include "DialogUnits.h"
#include "TelvarSettings.h"
#include "moravel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// Item data roles holding the model number and the port kind beside each entry's display text.
constexpr int kModelRole = Qt::UserRole;
constexpr int kPortKindRole = Qt::UserRole + 1;
// Size of each buffer the library fills with a maker, a name or a test text.
constexpr int kTextBytes = 256;

} // namespace

QVector<CHamlibRigBox::Model> CHamlibRigBox::LibraryModels()
{
    QVector<Model> models;
    const int count = Library().getRigModelCount();
    for (int i = 0; i < count; ++i) {
        Model m;
        char maker[kTextBytes] = {};
        char name[kTextBytes] = {};
        // A model the library cannot describe is skipped, so the vector can be shorter than the
        // count.
        if (Library().getRigModel(i, &m.model, &m.portKind, maker, sizeof maker, name, sizeof name) != 0) continue;
        m.maker = QString::fromUtf8(maker);
        m.name = QString::fromUtf8(name);
        models.push_back(m);
    }
    return models;
}

const QVector<int>& CHamlibRigBox::SerialSpeeds()
{
    // 0 stands for the model's own speed and comes first, so it is the first entry of the speed
    // list.
    static const QVector<int> speeds{0, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return speeds;
}

CHamlibRigBox::CHamlibRigBox(const DialogUnits& units, const QVector<Model>& models, QWidget* parent)
    : QGroupBox(QStringLiteral("Hamlib (CAT) Radio"), parent)
{
    // The handlers are connected after filling, so giving the combo its model runs neither Find
    // nor ModelChosen.
    BuildControls(units);
    FillModels(models);
    connect(find_, &QLineEdit::textChanged, this, &CHamlibRigBox::Find);
    connect(model_, &QComboBox::currentIndexChanged, this, &CHamlibRigBox::ModelChosen);
    // a reading of other settings says nothing of these
    connect(port_, &QLineEdit::textChanged, this, &CHamlibRigBox::ForgetTestResult);
    connect(speed_, &QComboBox::currentIndexChanged, this, &CHamlibRigBox::ForgetTestResult);
    connect(test_, &QPushButton::clicked, this, &CHamlibRigBox::StartTest);
    connect(testPoll_, &QTimer::timeout, this, &CHamlibRigBox::PollTest);
}

void CHamlibRigBox::BuildControls(const DialogUnits& units)
{
    auto* findLabel = units.Place(new QLabel(QStringLiteral("&Find"), this), 7, 13, 22, 8);
    find_ = units.Place(new QLineEdit(this), 30, 11, 62, 12);
    find_->setPlaceholderText(QStringLiteral("maker or name"));
    find_->setClearButtonEnabled(true);
    findLabel->setBuddy(find_);
    auto* modelLabel = units.Place(new QLabel(QStringLiteral("&Model"), this), 98, 13, 24, 8);
    model_ = units.Place(new QComboBox(this), 124, 10, 194, 14);
    modelLabel->setBuddy(model_);

    auto* portLabel = units.Place(new QLabel(QStringLiteral("&Port"), this), 7, 30, 22, 8);
    port_ = units.Place(new QLineEdit(this), 30, 28, 150, 12);
    port_->setMaxLength(TelvarSettings::kMaxHamlibPortLength);
    portLabel->setBuddy(port_);
    auto* speedLabel = units.Place(new QLabel(QStringLiteral("&Speed"), this), 188, 30, 24, 8);
    speed_ = units.Place(new QComboBox(this), 214, 27, 72, 14);
    speedLabel->setBuddy(speed_);
    for (int speed : SerialSpeeds()) {
        // Each entry carries its speed as item data, which LoadFrom searches and StoreTo reads
        // back.
        speed_->addItem(speed == 0 ? QStringLiteral("model's own") : QString::number(speed), speed);
    }

    test_ = units.Place(new QPushButton(QStringLiteral("&Test"), this), 7, 44, 40, 13);
    test_->setToolTip(QStringLiteral("Read the radio's frequency with these settings"));
    result_ = units.Place(new QLabel(this), 52, 46, 266, 8);
    testPoll_ = new QTimer(this);
    testPoll_->setInterval(kTestPollMs);
}

void CHamlibRigBox::FillModels(const QVector<Model>& models)
{
    models_ = new QStandardItemModel(this);
    for (const Model& m : models) {
        // The proxy filters on this display text, so maker, name and model number can all be
        // found; a model 2 from maker X named Y shows as "X Y (2)".
        auto* item = new QStandardItem(QStringLiteral("%1 %2 (%3)").arg(m.maker, m.name).arg(m.model));
        item->setData(m.model, kModelRole);
        item->setData(m.portKind, kPortKindRole);
        models_->appendRow(item);
    }
    found_ = new QSortFilterProxyModel(this);
    found_->setSourceModel(models_);
    found_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    model_->setModel(found_);
}

void CHamlibRigBox::LoadFrom(const TelvarSettings& settings)
{
    find_->clear();
    // Clearing the search above runs Find, which can select a row; resetting to -1 means a stored
    // model missing from the list leaves the combo empty rather than on the first entry.
    model_->setCurrentIndex(-1);
    for (int row = 0; row < found_->rowCount(); ++row) {
        if (found_->index(row, 0).data(kModelRole).toInt() == settings.HamlibModel) model_->setCurrentIndex(row);
    }
    lastModel_ = settings.HamlibModel; // also one this Hamlib does not list
    port_->setText(settings.HamlibPort);
    // A stored speed not in the list is appended as an entry of its own, so it is shown and stored
    // back unchanged.
    int speedIndex = speed_->findData(settings.HamlibSerialSpeed);
    if (speedIndex < 0) {
        speed_->addItem(QString::number(settings.HamlibSerialSpeed), settings.HamlibSerialSpeed);
        speedIndex = speed_->count() - 1;
    }
    speed_->setCurrentIndex(speedIndex);
    ShowPortKind();
}

void CHamlibRigBox::StoreTo(TelvarSettings& settings) const
{
    // lastModel_ rather than the combo, so a search that hides the chosen model does not lose it.
    settings.HamlibModel = lastModel_;
    settings.HamlibPort = port_->text().trimmed();
    settings.HamlibSerialSpeed = speed_->currentData().toInt();
}

int CHamlibRigBox::SelectedModel() const
{
    // With no row selected the result is 0, which ModelChosen treats as no choice.
    return model_->currentIndex() >= 0 ? model_->currentData(kModelRole).toInt() : 0;
}

void CHamlibRigBox::Find(const QString& text)
{
    // Read before filtering, since the new filter can remove the current row.
    const int before = SelectedModel();
    found_->setFilterFixedString(text);
    // the model chosen stays while the search still shows it, else the first found
    int row = 0;
    for (int r = 0; r < found_->rowCount(); ++r) {
        if (found_->index(r, 0).data(kModelRole).toInt() == before) row = r;
    }
    // -1 when the search matches nothing: the combo goes blank, SelectedModel gives 0 and
    // lastModel_ keeps the previous model.
    model_->setCurrentIndex(found_->rowCount() > 0 ? row : -1);
    ShowPortKind();
}

void CHamlibRigBox::ModelChosen()
{
    // A selection of 0, from a search that shows nothing, keeps the earlier lastModel_.
    if (SelectedModel() > 0) lastModel_ = SelectedModel();
    ShowPortKind();
    ForgetTestResult();
}

void CHamlibRigBox::ForgetTestResult()
{
    // a reading under way answers for the settings it began with: its answer is dropped
    if (testPoll_->isActive()) staleTest_ = true;
    result_->clear();
}

void CHamlibRigBox::ShowPortKind()
{
    // With no row the kind is MV_RIG_PORT_OTHER, which leaves the port enabled, the speed disabled
    // and no placeholder.
    const int kind = model_->currentIndex() >= 0 ? model_->currentData(kPortKindRole).toInt() : MV_RIG_PORT_OTHER;
    port_->setEnabled(kind != MV_RIG_PORT_NONE);
    speed_->setEnabled(kind == MV_RIG_PORT_SERIAL);
    switch (kind) {
    case MV_RIG_PORT_NONE:
        port_->setPlaceholderText(QStringLiteral("no port needed"));
        break;
    case MV_RIG_PORT_SERIAL:
        port_->setPlaceholderText(QStringLiteral("serial device, such as /dev/ttyUSB0"));
        break;
    case MV_RIG_PORT_NETWORK:
        port_->setPlaceholderText(QStringLiteral("host:port, such as localhost:4532"));
        break;
    default:
        port_->setPlaceholderText(QString());
        break;
    }
}

void CHamlibRigBox::StartTest()
{
    TelvarSettings chosen;
    // The test uses exactly what StoreTo would save, including lastModel_ and the trimmed port.
    StoreTo(chosen);
    const int started =
        Library().startRigTest(chosen.HamlibModel, chosen.HamlibPort.toUtf8().constData(), chosen.HamlibSerialSpeed);
    // A negative return means no reading began, so the button stays enabled and no polling starts.
    if (started < 0) {
        result_->setText(QStringLiteral("These settings cannot be used: choose a model."));
        return;
    }
    // an earlier reading still under way gives its answer first
    result_->setText(QStringLiteral("Reading the radio..."));
    // The new reading is current again; the button stays disabled until PollTest sees it finish,
    // polled every kTestPollMs (100 ms).
    staleTest_ = false;
    test_->setEnabled(false);
    testPoll_->start();
}

void CHamlibRigBox::PollTest()
{
    long long hz = 0;
    char text[kTextBytes] = {};
    const int state = Library().getRigTestResult(&hz, text, sizeof text);
    // Still running: the timer keeps ticking and nothing on screen changes.
    if (state == MV_RIG_TEST_RUNNING) return;
    testPoll_->stop();
    test_->setEnabled(true);
    // A stale answer is consumed silently; ForgetTestResult already cleared the label when the
    // settings changed.
    if (staleTest_) {
        staleTest_ = false;
        return;
    }
    if (state == MV_RIG_TEST_PASSED) {
        result_->setText(QStringLiteral("The radio is at %1").arg(QString::fromUtf8(text)));
    } else {
        // A failure text can be longer than the label, so it is fitted, with the whole text in the
        // tool tip.
        ShowFitted(result_, QString::fromUtf8(text));
    }
}
