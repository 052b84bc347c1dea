#include "Lumo/art/DetailViewController.h"

namespace lumo {

void DetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
}

void DetailViewController::viewDidLayoutSubviews() {}
void DetailViewController::closeButtonTapped() {}
void DetailViewController::copyButtonTapped() {}
void DetailViewController::generateButtonTapped() {}

} // namespace lumo
