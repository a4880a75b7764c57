import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The new-search form: query, years, size and advanced filters. The query is checked
// only on submit; once the service has accepted the job the form closes and a green
// message stays on the screen below.
ScrollColumnPage {
    id: root
    // What a screen reader calls the screen.
    title: "New Search"

    property string queryError

    maxWidth: 640
    spaceBelow: 32
    flickable.clip: true
    // Typing starts in the query, whether the form was opened by click or shortcut.
    StackView.onActivated: query.forceActiveFocus(Qt.OtherFocusReason)
    header: AppBar {
        title: "New Search"
        showBack: true
        onBackClicked: Router.pop()
    }

    function handleSearch() {
        queryError = SearchTexts.queryError(query.text)
        if (queryError)
            return
        const request = SearchTexts.searchRequest(query.text, context.text, researchers.text,
                                                  years.yearStart, years.yearEnd, size.maxResults,
                                                  advanced.authorFilter, advanced.minCitations,
                                                  advanced.excludeKeywords)
        SearchProvider.createSearch(request).then(root.whileShown(function (id) {
            if (id === null)
                return
            Snack.showColored("Search started! You can track progress in your searches.", 4000, Theme.success)
            Router.pop()
        }))
    }

    FormCard {
        Layout.fillWidth: true
        heading: "Search Query"
        AppTextArea {
            id: query
            objectName: "queryField"
            Layout.fillWidth: true
            label: "Enter your research topic, paper title, or keywords..."
            leadingIcon: "search"
            errorText: root.queryError
            focus: true
            onAccepted: context.field.forceActiveFocus()
        }
        AppTextField {
            id: context
            objectName: "contextField"
            Layout.fillWidth: true
            label: "Search Context (optional)"
            hint: "e.g., machine learning, healthcare, education"
            leadingIcon: "topic"
            onAccepted: researchers.field.forceActiveFocus()
        }
        AppTextField {
            id: researchers
            objectName: "researchersField"
            Layout.fillWidth: true
            label: "Researcher Names (optional)"
            hint: "e.g., Smith, Johnson (max 3, comma-separated)"
            leadingIcon: "person_search"
        }
    }
    YearRangeCard {
        id: years
        Layout.fillWidth: true
    }
    MaxResultsCard {
        id: size
        Layout.fillWidth: true
    }
    AdvancedFiltersCard {
        id: advanced
        Layout.fillWidth: true
    }
    SubmitArea {
        Layout.fillWidth: true
        onSubmit: root.handleSearch()
    }
}
