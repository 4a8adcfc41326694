#pragma once
// Landscape > New...: a dialog made from the landscape's settings table, one
// field for each row (a check box for a switch, a spin box for a whole
// number within its range, a text field for a number or a name, three for a
// direction or a colour), with the row's help, range and default as its
// tooltip; a die beside the seed draws a random one, Defaults fills in the
// program's own landscape. A row added to the table adds its field here.

#include "landscape/LandscapeSettings.h"

#include <QDialog>
#include <functional>
#include <vector>

class QWidget;
struct LandscapeSetting;

class TLandscapeDialog : public QDialog {
public:
    // The fields show current; randomSeed gives the die's seeds.
    TLandscapeDialog(const LandscapeSettings& current, std::function<int32_t()> randomSeed, QWidget* parent = nullptr);

    // The settings the fields hold; valid once the dialog was accepted.
    const LandscapeSettings& Settings() const { return settings_; }

    // Fills every field from settings.
    void Show(const LandscapeSettings& settings);
    // Reads every field; throws Exception naming the setting that is wrong,
    // checks that join settings included.
    LandscapeSettings Read() const;

    void accept() override;

private:
    struct TField {
        const LandscapeSetting* Setting;
        std::vector<QWidget*> Editors;  // one, or three for a vector
    };

    QWidget* CreateEditors(const LandscapeSetting& setting, TField& field);

    std::vector<TField> fields_;
    std::function<int32_t()> randomSeed_;
    LandscapeSettings settings_;
};

// The settings table's option name as a field's label: "sea-level" gives "Sea level".
QString SettingLabel(const LandscapeSetting& setting);
// A field's tooltip: the setting's help, the values it takes and its default.
QString SettingTooltip(const LandscapeSetting& setting);
