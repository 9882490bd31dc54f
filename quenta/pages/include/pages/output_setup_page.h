#pragma once
// The second page: how the sensor presents its position on the SSI output (data bits, code
// format, direction, mode, resolution, error skip count and, for SsiType 2, the advanced
// measurement word). Apply checks the choices, asks for the zero offset when the direction
// changes, writes D, A, S, N (and K) and stores them.
//
// Apply refuses to write until the page has been read completely: the values it derives
// (S from U, N from the offset) would otherwise come from nothing.
#include <limits>
#include <optional>
#include <string>

#include "pages/sensor_page.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quenta {

class OutputSetupPage : public SensorPage {
    Q_OBJECT
  public:
    enum Control {
        DataFormatGroup = 1002,
        DataBitsLabel = 1003,
        DataBits = 1004,
        FormatLabel = 1005,
        Format = 1006,
        DirectionLabel = 1007,
        Direction = 1008,
        ModeLabel = 1009,
        Mode = 1010,
        ResolutionLabel = 1011,
        Resolution = 1012,
        ErrorSkipLabel = 1013,
        ErrorSkip = 1014,
        AdvancedGroup = 1015,
        MagnetsGroup = 1016,
        OneMagnet = 1017,
        TwoMagnets = 1018,
        Unlock = 1019,
        ExtensionGroup = 1020,
        NoExtension = 1021,
        Parity = 1022,
        Temperature = 1023,
        OutputModeGroup = 1024,
        NormalPosition = 1025,
        DifferentialPosition = 1026,
        Velocity = 1027,
        Apply = 1028,
        UnknownSensorNote = 1098,
    };
    // The registry value that holds the password unlocking the error skip count.
    static constexpr const char* kPasswordKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta";
    static constexpr const char* kPasswordValue = "UnlockPassword";

    explicit OutputSetupPage(QWidget* parent = nullptr);

    void getCurrentValues() override;
    void translate() override;

    // The registry store for the password and the packages (the configured one when unset).
    void setRegistryFile(std::optional<std::string> file) { registryFile_ = std::move(file); }

    // Apply Changes: validates, then writes.
    void apply();
    // Unlock: asks for the password.
    void unlock();

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;
    std::vector<char> readCodes() const override;
    void clearValues() override;
    void decode(int step, char code, const std::string& reply) override;
    bool readingEndsAfter(int step) const override;
    void readingComplete() override;
    std::string setData(char code) override;
    void writingComplete() override;

  private:
    static constexpr double kUnread = std::numeric_limits<double>::max();

    void build();
    void enableApply(bool enable);
    // The first failed check: its message and the control that takes the focus.
    bool validate();
    bool refuse(int stringNumber, QWidget* focus);
    bool askForOffset();
    void showAdvanced(bool shown);
    uint8_t flagByte() const;
    QString expectedPassword() const;

    QComboBox* dataBits_;
    QComboBox* format_;
    QComboBox* direction_;
    QComboBox* mode_;
    QComboBox* resolution_;
    QLineEdit* errorSkip_;
    QPushButton* unlock_;
    QGroupBox* advanced_;
    QButtonGroup* magnets_;
    QButtonGroup* extension_;
    QButtonGroup* outputMode_;
    QPushButton* apply_;
    QLabel* unknownSensorNote_;

    uint8_t highBits_ = 0;
    int readDirection_ = 0;
    double uValue_ = kUnread;
    double offsetMm_ = kUnread;
    double resolutionMm_ = kUnread;
    double strokeMm_ = 0;
    bool unlocked_ = false;
    bool readComplete_ = false;
    std::optional<std::string> registryFile_;
};

} // namespace quenta
