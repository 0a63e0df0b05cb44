#pragma once

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QSpacerItem;
class QTextEdit;
class QVBoxLayout;
class QWidget;

// The widgets and layouts of the crash reporter window. The window owns them through Qt's parent
// chain; the form only points at them.
class CrashReporterForm {
public:
    // Builds the widget tree on the window, sets the fixed texts (placeholders unfilled), makes
    // theCancel the default button, sets the keyboard's way through the window (Tab from the
    // comments on, Escape for Cancel, Alt+S and Alt+C for the buttons) and connects the window's
    // "on_<object>_<signal>" slots.
    void SetUp(QMainWindow* inWindow);
    // The fixed texts, through the translation context "CrashReporter".
    void Retranslate(QMainWindow* inWindow);

    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* theCrashAppName = nullptr;
    QLabel* theCrashDumpPath = nullptr;
    QLabel* theSupport = nullptr;
    QLabel* theComments = nullptr;
    QTextEdit* theCommentsEditor = nullptr;
    QLabel* theEmail = nullptr;
    QLineEdit* theEmailEditor = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QCheckBox* theDoNotAskAgain = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* theSendTo = nullptr;
    QPushButton* theCancel = nullptr;
};
