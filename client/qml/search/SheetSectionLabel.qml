import QtQuick
import QtQuick.Layouts
import Quillory

// A heading over one part of the paper's details, announced as a heading: plain texts
// are not shown to a screen reader unless they say what they are.
Text {
    id: sectionLabel
    Accessible.role: Accessible.Heading
    Accessible.name: sectionLabel.text
    Layout.topMargin: 8
    color: Theme.text
    font.pixelSize: 14
    font.weight: Font.Bold
}
