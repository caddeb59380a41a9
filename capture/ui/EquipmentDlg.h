#pragma once
// "External Equipment": one of the six equipment texts from a drop-down list.
#include <QDialog>

#include <string>

class QComboBox;

// The entry a select-string search picks: the first whose text begins with `text` (without
// regard to case), searched from index 1 and wrapping round to index 0; -1 when none does.
int SelectStringIndex(const QComboBox* list, const std::string& text);

class CEquipmentDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 172;

    explicit CEquipmentDlg(QWidget* parent = nullptr);

    void SetEquipment(const std::string& text) { m_equipment = text; }
    const std::string& GetEquipment() const { return m_equipment; }

    // The opening step (the list is filled and the current text selected); showEvent runs it.
    void Initialize();
    void OnSelChange(int index);
    QComboBox* List() const { return m_list; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string m_equipment;
    QComboBox* m_list = nullptr;  // 1023
    bool m_initialized = false;
};
