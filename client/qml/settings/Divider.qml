import QtQuick
import QtQuick.Layouts
import Quillory

Rectangle {
    Layout.fillWidth: true
    Layout.leftMargin: 56
    implicitHeight: 1
    color: Theme.divider
}
