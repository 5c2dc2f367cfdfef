/*
 * Sends UI texts through the gettext catalog. TranslateComponent visits an object and every
 * descendant that findChildren returns, and TranslateObject hands each one first to the caption
 * property check and then to the widget-type cases or the action texts. Every text goes through
 * Translate, which reads it, asks Lookup and writes back only a real translation, so an
 * untranslated text keeps its original value and anything Qt derives from it. TGettextTranslator
 * answers the texts Qt requests through the same Lookup.
 */
#include "ui/uTranslateComponent.h"

#include "core/uTranslate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QTabBar>
#include <QToolBox>
#include <QTranslator>
#include <QTreeWidget>

#include <optional>
#include <string>

namespace cv {

namespace {

// The translation of text, or nothing when it has none (so that untranslated texts are not even
// written back: a tool tip Qt derives from an action's text must stay derived).
std::optional<QString> Lookup(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const std::string english = text.toStdString();
    const std::string translated = gettext(english);
    // A result equal to the key counts as no translation, so the text is never rewritten in that
    // case.
    if (translated == english)
        return std::nullopt;
    return QString::fromStdString(translated);
}

// get is called once, and set is called only when Lookup finds a translation.
template <class TGet, class TSet> void Translate(TGet get, TSet set) {
    if (const auto translated = Lookup(get()))
        set(*translated);
}

// Goes depth-first through the item and all its descendants, translating the text and tool tip of
// every column.
void TranslateTreeItem(QTreeWidgetItem* item) {
    for (int column = 0; column < item->columnCount(); ++column) {
        Translate([&] { return item->text(column); }, [&](const QString& t) { item->setText(column, t); });
        Translate([&] { return item->toolTip(column); },
                  [&](const QString& t) { item->setToolTip(column, t); });
    }
    for (int i = 0; i < item->childCount(); ++i)
        TranslateTreeItem(item->child(i));
}

// A control that keeps its text in markup of its own (a link label) exposes it as "caption".
bool TranslateCaptionProperty(QObject* object) {
    // The property must exist, hold a QString and be writable; otherwise false is returned, and
    // the label or button text is translated the usual way.
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty("caption");
    if (index < 0)
        return false;
    const QMetaProperty property = meta->property(index);
    if (property.metaType().id() != QMetaType::QString || !property.isWritable())
        return false;
    Translate([&] { return property.read(object).toString(); },
              [&](const QString& t) { property.write(object, t); });
    return true;
}

void TranslateWidget(QWidget* widget, bool hasCaption) {
    Translate([&] { return widget->windowTitle(); }, [&](const QString& t) { widget->setWindowTitle(t); });
    Translate([&] { return widget->toolTip(); }, [&](const QString& t) { widget->setToolTip(t); });

    // The type cases below are independent ifs, so a widget that matches several types gets each
    // of them. When a usable caption property exists, the label or button text is left alone and
    // only the caption is translated.
    if (auto* label = qobject_cast<QLabel*>(widget); label && !hasCaption)
        Translate([&] { return label->text(); }, [&](const QString& t) { label->setText(t); });
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !hasCaption)
        Translate([&] { return button->text(); }, [&](const QString& t) { button->setText(t); });
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        Translate([&] { return group->title(); }, [&](const QString& t) { group->setTitle(t); });
    if (auto* menu = qobject_cast<QMenu*>(widget))
        Translate([&] { return menu->title(); }, [&](const QString& t) { menu->setTitle(t); });
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        Translate([&] { return edit->placeholderText(); },
                  [&](const QString& t) { edit->setPlaceholderText(t); });
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            Translate([&] { return tabs->tabText(i); }, [&](const QString& t) { tabs->setTabText(i, t); });
            Translate([&] { return tabs->tabToolTip(i); },
                      [&](const QString& t) { tabs->setTabToolTip(i, t); });
        }
    }
    if (auto* toolBox = qobject_cast<QToolBox*>(widget)) {
        for (int i = 0; i < toolBox->count(); ++i) {
            Translate([&] { return toolBox->itemText(i); },
                      [&](const QString& t) { toolBox->setItemText(i, t); });
            Translate([&] { return toolBox->itemToolTip(i); },
                      [&](const QString& t) { toolBox->setItemToolTip(i, t); });
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            Translate([&] { return combo->itemText(i); },
                      [&](const QString& t) { combo->setItemText(i, t); });
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            Translate([&] { return item->text(); }, [&](const QString& t) { item->setText(t); });
            Translate([&] { return item->toolTip(); }, [&](const QString& t) { item->setToolTip(t); });
        }
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        // The header item holds the column headings, and they are translated the same way as the
        // rows.
        if (QTreeWidgetItem* header = tree->headerItem())
            TranslateTreeItem(header);
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            TranslateTreeItem(tree->topLevelItem(i));
    }
}

// The caption property is tried on every object, including those that are neither widgets nor
// actions.
void TranslateObject(QObject* object) {
    const bool hasCaption = TranslateCaptionProperty(object);
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        TranslateWidget(widget, hasCaption);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        Translate([&] { return action->text(); }, [&](const QString& t) { action->setText(t); });
        Translate([&] { return action->toolTip(); }, [&](const QString& t) { action->setToolTip(t); });
    }
}

class TGettextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    // The translator loads no file of its own, so it reports itself as non-empty; every answer it
    // gives comes from the catalog.
    bool isEmpty() const override { return false; }
    // Context, disambiguation and plural count are ignored. Returning an empty QString tells Qt
    // there is no translation, so Qt keeps the source text.
    QString translate(const char*, const char* sourceText, const char*, int) const override {
        if (!sourceText)
            return {};
        const auto translated = Lookup(QString::fromUtf8(sourceText));
        return translated ? *translated : QString();
    }
};

} // namespace

// A null component is ignored.
void TranslateComponent(QObject* component) {
    if (!component)
        return;
    TranslateObject(component);
    // Texts are changed in place only, never by creating or removing children, so the list of
    // owned objects stays valid while it is walked.
    for (QObject* child : component->findChildren<QObject*>())
        TranslateObject(child);
}

void InstallToolkitTranslator(QCoreApplication& app) {
    // The translator is parented to app, so app deletes it.
    app.installTranslator(new TGettextTranslator(&app));
}

} // namespace cv
