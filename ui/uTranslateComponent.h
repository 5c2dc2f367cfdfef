// Translation glue for Qt: translates the texts of a window or frame and of everything it owns, and
// lets texts that Qt itself shows go through the same catalog. UI thread only.
#pragma once

class QCoreApplication;
class QObject;

namespace cv {

// Looks up, as catalog keys, every text of component and of every object it owns: window titles,
// label and button texts, group box and menu titles, tab texts, combo box, list and tree items,
// action texts, tool tips, placeholder texts and a "caption" property where a control has one.
// Object names are never touched. A text without a translation is left exactly as it was. Call it
// once per window or frame, after it is built and before it is first shown.
void TranslateComponent(QObject* component);

// Routes the texts Qt loads from its own resources (for example the caption of a standard dialog)
// through the catalog; they change only where the catalog holds the same English text. The
// translator is owned by app.
void InstallToolkitTranslator(QCoreApplication& app);

} // namespace cv
