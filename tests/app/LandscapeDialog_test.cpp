// Landscape > New...: one field per row of the settings table, filled with
// the landscape's values, read back into settings, refused with the
// setting's name when a value is wrong.

#include "AppTestSupport.h"

#include "app/LandscapeDialog.h"
#include "landscape/LandscapeSettingTable.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <nlohmann/json.hpp>

TEST(LandscapeDialogTest, EveryRowOfTheTableHasAFieldWithItsHelpAsTooltip) {
    TestApplication();
    // The second argument supplies the seed for the random-seed button; a constant will do where
    // the button is not clicked.
    TLandscapeDialog dialog(ProgramLandscapeSettings(), [] { return 0; });
    for (const LandscapeSetting& setting : LandscapeSettingTable()) {
        SCOPED_TRACE(setting.Option);
        const QString name = QString::fromStdString(setting.Option);
        QWidget* field = dialog.findChild<QWidget*>(name);
        // A vector setting has one field per component and none under its bare name, so its x
        // field stands for it, as in light-direction-x.
        if (!field) field = dialog.findChild<QWidget*>(name + QStringLiteral("-x"));
        // An assertion that stops the test, because the lines below dereference the field.
        ASSERT_NE(field, nullptr) << "no field";
        EXPECT_TRUE(field->toolTip().contains(QString::fromStdString(setting.Help)));
        EXPECT_TRUE(field->toolTip().contains(QStringLiteral("Default: ")));
    }
    // The depth's spin box keeps to the depth's range, which its tooltip names.
    auto* depth = dialog.findChild<QSpinBox*>(QStringLiteral("depth"));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->minimum(), kMinLandscapeDepth);
    EXPECT_EQ(depth->maximum(), kMaxLandscapeDepth);
    EXPECT_TRUE(
        depth->toolTip().contains(QStringLiteral("Values: %1 to %2").arg(kMinLandscapeDepth).arg(kMaxLandscapeDepth)));
}

// The values differ from one another in kind: a negative seed, a switch, fractions and a component
// as small as 0.001. The JSON of both settings is compared, so a field that rounds its value or is
// not read back shows up as a difference.
TEST(LandscapeDialogTest, TheFieldsShowTheCurrentLandscapeAndReadBackTheSame) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 5;
    settings.Seed = -77;
    settings.LandCover = true;
    settings.SeaLevel = -3.1f;  // needs all its digits to read back the same
    settings.LightDirection = TVector{0.3f, -2, 1e-3f, 0};
    settings.MaterialName = "Other";
    TestApplication();
    TLandscapeDialog dialog(settings, [] { return 0; });
    EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("depth"))->value(), 5);
    EXPECT_TRUE(dialog.findChild<QCheckBox*>(QStringLiteral("land-cover"))->isChecked());
    // No float is exactly -3.1, so the field has to show the short form and still read back to the
    // very same float.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("sea-level"))->text(), QStringLiteral("-3.1"));
    EXPECT_TRUE(LandscapeSettingsJson(dialog.Read()) == LandscapeSettingsJson(settings));
}

TEST(LandscapeDialogTest, DefaultsAndTheDieFillTheFields) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 4;
    TestApplication();
    TLandscapeDialog dialog(settings, [] { return 987654; });
    // The click takes 987654 from the function given to the dialog and puts it in the seed field,
    // where Read finds it.
    dialog.findChild<QToolButton*>(QStringLiteral("random-seed"))->click();
    EXPECT_EQ(dialog.Read().Seed, 987654);
    // Show has to overwrite what the fields hold: both the depth of 4 and the seed just drawn go
    // back to the program's values.
    dialog.Show(ProgramLandscapeSettings());
    EXPECT_TRUE(LandscapeSettingsJson(dialog.Read()) == LandscapeSettingsJson(ProgramLandscapeSettings()));
}

// Each case spoils one field of an otherwise valid dialog. "deep" is no number, 1e99 is one but
// lies beyond a float's largest value of about 3.4e38, and the terraces switch is wrong only
// together with the terrace count.
TEST(LandscapeDialogTest, AWrongValueIsRefusedNamingItsSetting) {
    TestApplication();
    const struct {
        const char* field;
        const char* text;  // for a text field; null: the switch below
        const char* named;
    } cases[] = {
        {"sea-level", "deep", "Sea level"},
        {"light-direction-y", "1e99", "Light direction"},
        {"terraces", nullptr, "terrace"},  // on with no terraces
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A new dialog for each case, so that the wrong value of one cannot cause the refusal of
        // the next.
        TLandscapeDialog dialog(ProgramLandscapeSettings(), [] { return 0; });
        if (c.text) dialog.findChild<QLineEdit*>(QString::fromLatin1(c.field))->setText(QString::fromLatin1(c.text));
        else dialog.findChild<QCheckBox*>(QString::fromLatin1(c.field))->setChecked(true);
        try {
            dialog.Read();
            // Reached only if Read did not throw; the failure is recorded without an exception, so
            // the catch below is not entered.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}
