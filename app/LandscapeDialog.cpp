/*
 * Builds a form from the table of landscape settings, one label and editor group for each entry,
 * and turns the form back into settings. The type of a setting's value picks its editor in
 * CreateEditors, and Show and Read cast the editors back by that same type, so the three must
 * change together. Accepting the dialog reads and validates the whole form; only if that succeeds
 * are the stored settings replaced and the dialog closed.
 */
#include "app/LandscapeDialog.h"

#include "base/Exceptions.h"
#include "base/PrintableText.h"
#include "landscape/LandscapeSettingChecks.h"
#include "landscape/LandscapeSettingTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The shortest text that reads back as the same single.
QString SingleText(float value) {
    // to_chars writes no terminating zero, so the length comes from the returned end. 0.1f gives
    // "0.1", not "0.100000001".
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, static_cast<int>(end - text));
}

// The single a field holds; throws naming the setting when it holds none.
float ReadSingle(const QLineEdit& edit, const LandscapeSetting& setting) {
    const std::string text = edit.text().trimmed().toStdString();
    float value = 0;
    // from_chars ignores the locale, so the decimal point is a dot, as SingleText writes it. "1,5"
    // stops at the comma and is refused because the end was not reached; "inf" and "nan" do parse
    // and are refused by the isfinite test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw Exception(SettingLabel(setting).toStdString() + ": \"" + edit.text().toStdString() +
                        "\" is not a number");
    return value;
}

// Recognises the seed by the member it sets, not by its option name, so renaming the option does
// not lose the die button.
bool IsSeed(const LandscapeSetting& setting) {
    return setting.Field == LandscapeSettingField(&LandscapeSettings::Seed);
}

// The rows are laid out in two columns of label and field.
constexpr int kColumns = 2;

}  // namespace

QString SettingLabel(const LandscapeSetting& setting) {
    QString label = QString::fromStdString(setting.Option);
    // An option "tree-count" becomes the label "Tree count".
    label.replace(QLatin1Char('-'), QLatin1Char(' '));
    if (!label.isEmpty()) label[0] = label[0].toUpper();
    return label;
}

QString SettingTooltip(const LandscapeSetting& setting) {
    QString tip = QString::fromStdString(setting.Help);
    if (setting.Range) {
        const LandscapeSettingRange& range = *setting.Range;
        QString values = range.Max ? QStringLiteral("%1 to %2").arg(range.Min).arg(*range.Max)
                                   : QStringLiteral("at least %1").arg(range.Min);
        if (range.OnlyWith) {
            // The range names its switch by member; the table is searched for the entry with that
            // member, so that the tooltip can use the label the user sees in the dialog.
            for (const LandscapeSetting& other : LandscapeSettingTable())
                if (other.Field == LandscapeSettingField(range.OnlyWith))
                    values += QStringLiteral(" when \"%1\" is on").arg(SettingLabel(other));
        }
        tip += QStringLiteral("\nValues: ") + values;
    }
    tip += QStringLiteral("\nDefault: ") + (setting.DefaultFrom
                                                ? QString::fromStdString(setting.DefaultFromText)
                                                : QString::fromStdString(SettingValueText(setting.Default)));
    return tip;
}

// settings_ starts as current and is replaced only in accept, so cancelling leaves it as it was.
// What randomSeed refers to must outlive the dialog, since it is called at each click on the die.
TLandscapeDialog::TLandscapeDialog(const LandscapeSettings& current, std::function<int32_t()> randomSeed,
                                   QWidget* parent)
    : QDialog(parent), randomSeed_(std::move(randomSeed)), settings_(current) {
    setWindowTitle(QStringLiteral("New landscape"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    const std::vector<LandscapeSetting>& table = LandscapeSettingTable();
    fields_.reserve(table.size());
    // Rounded up, so that an odd count still fits: 15 settings take (15 + 1) / 2 = 8 rows. The
    // entries run down the first column pair, then the second: entry 8 lands in row 0, grid column
    // 2, with its editors in column 3.
    const int rows = static_cast<int>((table.size() + kColumns - 1) / kColumns);
    for (size_t i = 0; i < table.size(); ++i) {
        const LandscapeSetting& setting = table[i];
        // The field keeps a pointer to its table entry, so the table must stay in place as long as
        // the dialog lives.
        TField& field = fields_.emplace_back(TField{&setting, {}});
        const int row = static_cast<int>(i) % rows, column = 2 * (static_cast<int>(i) / rows);
        auto* label = new QLabel(SettingLabel(setting), this);
        QWidget* editors = CreateEditors(setting, field);
        // CreateEditors must have run before this; each of its branches adds at least one editor,
        // so front() is valid.
        label->setBuddy(field.Editors.front());
        const QString tip = SettingTooltip(setting);
        label->setToolTip(tip);
        for (QWidget* editor : field.Editors) editor->setToolTip(tip);
        grid->addWidget(label, row, column);
        grid->addWidget(editors, row, column + 1);
    }
    grid->setColumnMinimumWidth(2, 12);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Build"));
    buttons->button(QDialogButtonBox::RestoreDefaults)->setText(QStringLiteral("Defaults"));
    buttons->button(QDialogButtonBox::RestoreDefaults)
        ->setToolTip(QStringLiteral("Fill in the settings of the program's own landscape"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only the fields change here; settings_ keeps its value until the dialog is accepted.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { Show(ProgramLandscapeSettings()); });
    layout->addWidget(buttons);
    Show(current);
}

QWidget* TLandscapeDialog::CreateEditors(const LandscapeSetting& setting, TField& field) {
    const QString name = QString::fromStdString(setting.Option);
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // Only the type of the default matters here; the values are filled in later by Show.
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                auto* box = new QCheckBox(holder);
                field.Editors.push_back(box);
            } else if constexpr (std::is_same_v<T, int>) {
                auto* spin = new QSpinBox(holder);
                // A spin box otherwise allows just 0 to 99 and would clamp other values. A range
                // without a maximum keeps the largest int as its upper end.
                int minimum = std::numeric_limits<int>::min(), maximum = std::numeric_limits<int>::max();
                // A range that holds only with a switch on is checked when the dialog closes.
                if (setting.Range && !setting.Range->OnlyWith) {
                    minimum = setting.Range->Min;
                    maximum = setting.Range->Max.value_or(maximum);
                }
                spin->setRange(minimum, maximum);
                field.Editors.push_back(spin);
            } else if constexpr (std::is_same_v<T, TVector>) {
                for (const char* axis : {"x", "y", "z"}) {
                    auto* edit = new QLineEdit(holder);
                    edit->setObjectName(name + QLatin1Char('-') + QLatin1String(axis));
                    edit->setMaximumWidth(60);
                    field.Editors.push_back(edit);
                }
            } else {  // a name or a single
                // The line edit takes any text; whether it holds a number is found out only in
                // Read.
                field.Editors.push_back(new QLineEdit(holder));
            }
        },
        setting.Default);
    // Single editors carry the option's name; those of a vector were named above by axis, as in
    // "sun-x" for an option "sun".
    if (field.Editors.size() == 1) field.Editors.front()->setObjectName(name);
    for (QWidget* editor : field.Editors) row->addWidget(editor);
    if (IsSeed(setting)) {
        auto* die = new QToolButton(holder);
        die->setObjectName(QStringLiteral("random-seed"));
        die->setText(QStringLiteral("\u2684"));
        die->setToolTip(QStringLiteral("A random seed"));
        // The cast relies on the seed being an int setting, for which the branch above made a spin
        // box.
        auto* spin = static_cast<QSpinBox*>(field.Editors.front());
        connect(die, &QToolButton::clicked, this, [this, spin] { spin->setValue(randomSeed_()); });
        row->addWidget(die);
    }
    return holder;
}

// A spin box clamps what it is given: with a range of 1 to 8, a value of 20 shows as 8, and Read
// then returns 8.
void TLandscapeDialog::Show(const LandscapeSettings& settings) {
    for (const TField& field : fields_) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>) {
                    static_cast<QCheckBox*>(field.Editors[0])->setChecked(value);
                } else if constexpr (std::is_same_v<T, int>) {
                    static_cast<QSpinBox*>(field.Editors[0])->setValue(value);
                } else if constexpr (std::is_same_v<T, float>) {
                    static_cast<QLineEdit*>(field.Editors[0])->setText(SingleText(value));
                } else if constexpr (std::is_same_v<T, TVector>) {
                    for (int axis = 0; axis < 3; ++axis)
                        static_cast<QLineEdit*>(field.Editors[axis])->setText(SingleText(value[axis]));
                } else {
                    static_cast<QLineEdit*>(field.Editors[0])->setText(QString::fromStdString(value));
                }
            },
            ValueOf(*field.Setting, settings));
    }
}

LandscapeSettings TLandscapeDialog::Read() const {
    // Works on a copy, so an exception from any field leaves settings_ untouched.
    LandscapeSettings settings = settings_;
    for (const TField& field : fields_) {
        const LandscapeSetting& setting = *field.Setting;
        // Fetched for its type, which selects the branch below; the value itself is overwritten
        // from the editors.
        LandscapeSettingValue value = ValueOf(setting, settings);
        std::visit(
            [&](auto& typed) {
                using T = std::decay_t<decltype(typed)>;
                if constexpr (std::is_same_v<T, bool>) {
                    typed = static_cast<QCheckBox*>(field.Editors[0])->isChecked();
                } else if constexpr (std::is_same_v<T, int>) {
                    typed = static_cast<QSpinBox*>(field.Editors[0])->value();
                } else if constexpr (std::is_same_v<T, float>) {
                    typed = ReadSingle(*static_cast<QLineEdit*>(field.Editors[0]), setting);
                } else if constexpr (std::is_same_v<T, TVector>) {
                    for (int axis = 0; axis < 3; ++axis)
                        typed[axis] = ReadSingle(*static_cast<QLineEdit*>(field.Editors[axis]), setting);
                } else {
                    typed = static_cast<QLineEdit*>(field.Editors[0])->text().toStdString();
                }
            },
            value);
        SetValue(setting, settings, value);
    }
    // Runs after all fields are read, because a range that depends on a switch can be judged only
    // with both values known.
    ValidateLandscapeSettings(settings);
    return settings;
}

// On an error the dialog stays open with the entries as typed, so that they can be corrected.
void TLandscapeDialog::accept() {
    try {
        settings_ = Read();
    } catch (const std::exception& error) {
        // The message may quote what was typed into a field, hence PrintableText.
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(PrintableText(error.what())));
        return;
    }
    QDialog::accept();
}
