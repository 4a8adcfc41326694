#pragma once
// Where the window shows an error to the user (a failed start-up or frame).

#include <string>

class QWidget;

class IErrorBox {
public:
    virtual ~IErrorBox() = default;
    virtual void ShowError(const std::string& message) = 0;
};

// The standard error box: a message box with the message and an OK button. It
// does not block, so the window opens beside it and automated runs go on.
class TMessageErrorBox : public IErrorBox {
public:
    explicit TMessageErrorBox(QWidget* parent) : parent_(parent) {}
    void ShowError(const std::string& message) override;

private:
    QWidget* parent_;
};
