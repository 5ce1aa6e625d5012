#pragma once

#include <QGroupBox>
#include <QString>
#include <QVector>

class DialogUnits;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTimer;
struct TelvarSettings;

// The rig dialog's Hamlib part: the radio's model from Hamlib's list (searched by
// maker and name), its port (a serial device, or host:port of a rigctld for model
// 2) and its serial speed where the model has one, and a Test button that reads the
// radio's frequency through the library without ever waiting for the radio.
class CHamlibRigBox : public QGroupBox {
public:
    struct Model {
        int model = 0;
        QString maker;
        QString name;
        int portKind = 0; // MV_RIG_PORT_...
    };
    // Hamlib's models as the library lists them.
    static QVector<Model> LibraryModels();
    // The serial speeds offered; 0 = the model's own.
    static const QVector<int>& SerialSpeeds();

    static constexpr int kTestPollMs = 100;

    CHamlibRigBox(const DialogUnits& units, const QVector<Model>& models, QWidget* parent);

    void LoadFrom(const TelvarSettings& settings);
    // HamlibModel, HamlibPort, HamlibSerialSpeed.
    void StoreTo(TelvarSettings& settings) const;

    // The model chosen, 0 when the search left none.
    int SelectedModel() const;

    QLineEdit* FindEdit() const { return find_; }
    QComboBox* ModelCombo() const { return model_; }
    QLineEdit* PortEdit() const { return port_; }
    QComboBox* SpeedCombo() const { return speed_; }
    QPushButton* TestButton() const { return test_; }
    QLabel* TestResult() const { return result_; }

private:
    void BuildControls(const DialogUnits& units);
    void FillModels(const QVector<Model>& models);
    void Find(const QString& text);
    void ModelChosen();
    void ShowPortKind();
    void StartTest();
    void PollTest();
    // The settings changed: the result shown no longer holds.
    void ForgetTestResult();

    int lastModel_ = 0; // the last chosen, kept while a search shows none
    QStandardItemModel* models_ = nullptr;
    QSortFilterProxyModel* found_ = nullptr;
    QLineEdit* find_ = nullptr;
    QComboBox* model_ = nullptr;
    QLineEdit* port_ = nullptr;
    QComboBox* speed_ = nullptr;
    QPushButton* test_ = nullptr;
    QLabel* result_ = nullptr;
    QTimer* testPoll_ = nullptr;
    bool staleTest_ = false; // the reading under way is of settings since changed
};
