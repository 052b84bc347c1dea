// Writes a C++ source holding dlib's frontal face detector in dlib's plain serialised form.
// dlib ships the detector compressed, and unpacking it takes a quarter to half a second, paid
// once per thread that detects faces; read from the plain form it takes a few milliseconds.
// Usage: FrontalFaceModelSource OUTPUT.cpp
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    std::ostringstream model;
    dlib::serialize(dlib::get_frontal_face_detector(), model);
    const std::string bytes = model.str();
    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Generated at build time by FrontalFaceModelSource from the installed dlib: do not edit.\n"
           "#include <cstddef>\n\nnamespace platform {\n\n"
        << "extern const unsigned char frontalFaceModel[];\nextern const std::size_t frontalFaceModelSize;\n"
        << "const unsigned char frontalFaceModel[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i % 24 == 0 ? "\n    " : "") << unsigned(static_cast<unsigned char>(bytes[i])) << ',';
    out << "\n};\nconst std::size_t frontalFaceModelSize = " << bytes.size()
        << ";\n\n} // namespace platform\n";
    out.close();
    return out ? 0 : 1;
}
