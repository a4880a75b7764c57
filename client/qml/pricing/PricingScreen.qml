pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The free plan beside the service's plans, and the payment methods. Upgrading is
// done in the web application.
ScrollColumnPage {
    id: root
    // What a screen reader calls the screen.
    title: "Upgrade Plan"

    readonly property var paidFeatures: ["Unlimited searches", "Priority processing",
        "BibTeX & RIS export", "Bulk PDF downloads", "No daily limits"]

    maxWidth: 560
    columnSpacing: 0
    flickable.visible: !loader.isLoading
    header: AppBar {
        title: "Upgrade Plan"
        showBack: true
        onBackClicked: Router.pop()
    }

    PlansLoader { id: loader }
    Component.onCompleted: loader.load()

    contentData: BusyIndicator {

        Accessible.name: "Loading plans"
        anchors.centerIn: parent
        visible: loader.isLoading
        running: loader.isLoading
    }

    PlanCard {
        Layout.fillWidth: true
        color: Theme.mutedText
        name: "Free Plan"
        price: "Free"
        features: ["100 searches per day", "All academic sources", "CSV & JSON export", "PDF downloads"]
        isCurrent: true
    }
    Item { Layout.preferredHeight: 12 }
    Repeater {
        model: loader.plans
        delegate: ColumnLayout {
            id: planEntry
            required property var modelData
            readonly property bool best: modelData.id === "1month"
            Layout.fillWidth: true
            spacing: 0
            PlanCard {
                Layout.fillWidth: true
                color: planEntry.best ? Theme.primary : Theme.secondary
                ink: planEntry.best ? Theme.primaryText : Theme.secondaryText
                name: planEntry.modelData.name
                price: planEntry.modelData.priceFormatted
                duration: planEntry.modelData.durationLabel
                features: root.paidFeatures
                isBestValue: planEntry.best
                onUpgrade: Snack.showWithAction(loader.upgradeMessage(planEntry.modelData.name), 0, "OK", null)
            }
            Item { Layout.preferredHeight: 12 }
        }
    }
    Item { Layout.preferredHeight: 20 }
    AppCard {
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Text {
                text: "Payment Methods"
                color: Theme.text
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            // As wide as its entries need, up to the card's width, and centred.
            Flow {
                id: methods
                objectName: "paymentMethods"
                readonly property real naturalWidth: {
                    let width = -spacing
                    for (let i = 0; i < methodList.count; ++i) {
                        const entry = methodList.itemAt(i)
                        width += (entry ? entry.implicitWidth : 0) + spacing
                    }
                    return Math.max(0, width)
                }
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(parent.width, naturalWidth)
                spacing: 16
                Repeater {
                    id: methodList
                    model: [
                        { icon: "credit_card", label: "Stripe" },
                        { icon: "payment", label: "PayPal" },
                        { icon: "phone_android", label: "Airtel Money" },
                        { icon: "phone_android", label: "Orange Money" },
                        { icon: "phone_android", label: "M-Pesa" }
                    ]
                    delegate: Column {
                        required property var modelData
                        spacing: 4
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.label
                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: parent.modelData.icon
                            size: 28
                            color: Theme.primaryText
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: parent.modelData.label
                            color: Theme.text
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }
    }
}
