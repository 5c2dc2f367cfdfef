// Widgets and actions found the way scripts and accessibility tools find them: by object name.
#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>

namespace cv::test {

// The one child of parent (at any depth) of type T named name; throws when there is none.
template <typename T> T& FindChild(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr)
        throw std::runtime_error(std::string("no child named ") + name);
    return *child;
}

} // namespace cv::test
