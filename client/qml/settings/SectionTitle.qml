import QtQuick
import QtQuick.Layouts
import Quillory

// A settings section's title: accent colour, bold, small title size, indented.
Text {
    Layout.leftMargin: 4
    Layout.topMargin: 8
    color: Theme.primaryText
    font.pixelSize: 14
    font.weight: Font.Bold
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
