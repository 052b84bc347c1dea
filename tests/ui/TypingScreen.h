#pragma once

// A screen with a field that counts what is typed into it in a label beside it: what the bridge
// tests and the keystroke benchmarks type into (their QML names the outlets "field" and "countLabel").

#include "Kit/UI/Label.h"
#include "Kit/UI/TextView.h"
#include "Kit/UI/ViewController.h"

#include <memory>
#include <string>

namespace shell::testing {

class TypingScreen : public kit::ViewController, public kit::TextViewDelegate {
  public:
    TypingScreen() : kit::ViewController("TypingScreen") {}
    std::shared_ptr<kit::TextView> field() { return outlet<kit::TextView>("field"); }
    std::shared_ptr<kit::Label> countLabel() { return outlet<kit::Label>("countLabel"); }
    void viewDidLoad() override {
        field()->setDelegate(std::dynamic_pointer_cast<TypingScreen>(shared_from_this()));
        countLabel()->setText("0");
    }
    void textViewDidChange(kit::TextView& view) override {
        countLabel()->setText(std::to_string(view.text().size()));
    }
};

} // namespace shell::testing
