/*
 * Builds the crash reporter window's fixed widget tree: a logo column on the left and a text
 * column with the heading, dump link, support text, comment and e-mail editors and the button row.
 * SetUp names each object, lays the columns side by side, fills the fixed texts through
 * Retranslate, then sets the default button, tab order and Escape shortcut. It connects the
 * window's slots last, because connectSlotsByName matches slots to the object names set before it.
 */
#include "crashreporter/CrashReporterForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The window's single size: SetUp makes it both the minimum and the maximum, so the window cannot
// be resized.
const int kWidth = 683;
const int kHeight = 427;
// Every text column starts at this width.
const int kColumnWidth = 499;

// Every widget made here gets an object name, so that connectSlotsByName can find it, and the
// column's width as its minimum; only the height varies by caller.
template <class Widget>
Widget* MakeWidget(QWidget* inParent, const char* inName, int inMinimumHeight)
{
    auto* widget = new Widget(inParent);
    widget->setObjectName(QString::fromLatin1(inName));
    widget->setMinimumSize(QSize(kColumnWidth, inMinimumHeight));
    return widget;
}

template <class Layout>
Layout* MakeLayout(const char* inName)
{
    auto* layout = new Layout();
    layout->setObjectName(QString::fromLatin1(inName));
    layout->setSpacing(6);
    return layout;
}

// A label that shows rich text in several lines.
QLabel* MakeWrappingLabel(QWidget* inParent, const char* inName, int inMinimumHeight)
{
    QLabel* label = MakeWidget<QLabel>(inParent, inName, inMinimumHeight);
    label->setFrameShadow(QFrame::Plain);
    // AutoText lets the label decide between rich and plain text from its content, which lets the
    // dump label show its link; the window sets the heading to plain text afterwards.
    label->setTextFormat(Qt::AutoText);
    label->setWordWrap(true);
    label->setMargin(0);
    return label;
}

}  // namespace

void CrashReporterForm::SetUp(QMainWindow* inWindow)
{
    // A name the caller already gave the window is kept.
    if (inWindow->objectName().isEmpty())
        inWindow->setObjectName(QStringLiteral("CrashReporter"));
    inWindow->resize(kWidth, kHeight);
    inWindow->setMinimumSize(QSize(kWidth, kHeight));
    inWindow->setMaximumSize(QSize(kWidth, kHeight));
    inWindow->setContextMenuPolicy(Qt::NoContextMenu);
    QIcon icon;
    icon.addFile(QStringLiteral(":/Velmora.png"), QSize(), QIcon::Normal, QIcon::Off);
    inWindow->setWindowIcon(icon);

    centralWidget = new QWidget(inWindow);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setMinimumSize(QSize(kWidth, kHeight));
    centralWidget->setMaximumSize(QSize(kWidth, kHeight));
    verticalLayout_3 = new QVBoxLayout(centralWidget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(9, 9, 9, 0);
    horizontalLayout_2 = MakeLayout<QHBoxLayout>("horizontalLayout_2");

    // The logo column; -1 keeps Qt's default margin.
    verticalLayout_2 = MakeLayout<QVBoxLayout>("verticalLayout_2");
    // Left and top get 10 pixels each; right and bottom keep the style's default.
    verticalLayout_2->setContentsMargins(10, 10, -1, -1);
    label = new QLabel(centralWidget);
    label->setObjectName(QStringLiteral("label"));
    // The logo is held at exactly 107 by 87 and scaled into that box whatever the image's own
    // size.
    label->setMinimumSize(QSize(107, 87));
    label->setMaximumSize(QSize(107, 87));
    label->setPixmap(QPixmap(QStringLiteral(":/Velmora.png")));
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    verticalLayout_2->addWidget(label);
    // The expanding spacer takes the column's spare height, which keeps the logo at the top.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer);
    horizontalLayout_2->addLayout(verticalLayout_2);

    // The text column.
    verticalLayout = MakeLayout<QVBoxLayout>("verticalLayout");
    // The left margin of 30 sets the text column apart from the logo.
    verticalLayout->setContentsMargins(30, 9, 9, 9);
    // The window measures this label's width and font to shorten the program's name, so changing
    // its size or margin changes where the name is cut.
    theCrashAppName = MakeWrappingLabel(centralWidget, "theCrashAppName", 51);
    verticalLayout->addWidget(theCrashAppName);
    theCrashDumpPath = MakeWrappingLabel(centralWidget, "theCrashDumpPath", 41);
    // The window opens the link itself (on_theCrashDumpPath_linkActivated).
    theCrashDumpPath->setOpenExternalLinks(false);
    verticalLayout->addWidget(theCrashDumpPath);
    theSupport = MakeWidget<QLabel>(centralWidget, "theSupport", 51);
    theSupport->setWordWrap(true);
    theSupport->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    verticalLayout->addWidget(theSupport);
    theComments = MakeWidget<QLabel>(centralWidget, "theComments", 20);
    verticalLayout->addWidget(theComments);
    theCommentsEditor = MakeWidget<QTextEdit>(centralWidget, "theCommentsEditor", 100);
    // The maximum width lies below the minimum, so the editor keeps the minimum.
    theCommentsEditor->setMaximumSize(QSize(451, 100));
    theCommentsEditor->setReadOnly(false);
    theCommentsEditor->setTextInteractionFlags(Qt::TextEditorInteraction);
    // Tab moves on to the e-mail address rather than into the comments.
    theCommentsEditor->setTabChangesFocus(true);
    verticalLayout->addWidget(theCommentsEditor);
    theEmail = MakeWidget<QLabel>(centralWidget, "theEmail", 20);
    verticalLayout->addWidget(theEmail);
    theEmailEditor = MakeWidget<QLineEdit>(centralWidget, "theEmailEditor", 20);
    verticalLayout->addWidget(theEmailEditor);

    // The button row.
    horizontalLayout = MakeLayout<QHBoxLayout>("horizontalLayout");
    horizontalLayout->setContentsMargins(9, 9, 9, 0);
    theDoNotAskAgain = new QCheckBox(centralWidget);
    theDoNotAskAgain->setObjectName(QStringLiteral("theDoNotAskAgain"));
    theDoNotAskAgain->setChecked(false);
    horizontalLayout->addWidget(theDoNotAskAgain);
    // The expanding spacer pushes both buttons to the right end of the row.
    horizontalSpacer = new QSpacerItem(88, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    theSendTo = new QPushButton(centralWidget);
    theSendTo->setObjectName(QStringLiteral("theSendTo"));
    theSendTo->setAutoDefault(true);
    horizontalLayout->addWidget(theSendTo);
    theCancel = new QPushButton(centralWidget);
    theCancel->setObjectName(QStringLiteral("theCancel"));
    theCancel->setAutoDefault(true);
    horizontalLayout->addWidget(theCancel);
    verticalLayout->addLayout(horizontalLayout);

    horizontalLayout_2->addLayout(verticalLayout);
    verticalLayout_3->addLayout(horizontalLayout_2);
    inWindow->setCentralWidget(centralWidget);

    // Retranslate sets text on the widgets made above, so it must run after all of them exist.
    Retranslate(inWindow);
    // Enter presses Cancel, not Send, unless focus is on another button.
    theCancel->setDefault(true);
    // By keyboard: the comments first, then the e-mail address, the check box and the buttons;
    // Escape cancels as Cancel does.
    QWidget::setTabOrder(theCommentsEditor, theEmailEditor);
    QWidget::setTabOrder(theEmailEditor, theDoNotAskAgain);
    QWidget::setTabOrder(theDoNotAskAgain, theSendTo);
    QWidget::setTabOrder(theSendTo, theCancel);
    theCommentsEditor->setFocus();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), inWindow);
    escape->setObjectName(QStringLiteral("theEscape"));
    // Escape clicks Cancel rather than closing the window, so it takes the same path, storing
    // "Don't ask again" when checked.
    QObject::connect(escape, &QShortcut::activated, theCancel, &QPushButton::click);
    // This must stay last: a widget renamed or created after this point loses its
    // on_<name>_<signal> slot without any error.
    QMetaObject::connectSlotsByName(inWindow);
}

void CrashReporterForm::Retranslate(QMainWindow* inWindow)
{
    // The context "CrashReporter" is the window's class name, so the window's own tr() texts share
    // their translations with these.
    auto text = [](const char* inSource) { return QCoreApplication::translate("CrashReporter", inSource); };
    inWindow->setWindowTitle(text("Crash Reporter"));
    // The %1 is left for the window, which measures the text before it to decide how far to
    // shorten the name.
    theCrashAppName->setText(
        text("The application %1 has quit unexpectedly. We are sorry for the inconvenience."));
    // Only a placeholder here: the window replaces it with its own sentence and fills in the
    // folder link and the file name.
    theCrashDumpPath->setText(text("A crash report has been generated: <a href=%1> %2</a>"));
    theSupport->setText(
        text("Please help us to improve our software and send us this crash report. We will treat this "
             "report as confidential."));
    theComments->setText(text("Comments (optional):"));
    theEmail->setText(text("Email address (optional):"));
    theDoNotAskAgain->setText(text("Don't ask again"));
    // "&" marks each button's key (Alt+S, Alt+C).
    theSendTo->setText(text("&Send to Velmora"));
    theCancel->setText(text("&Cancel"));
}
