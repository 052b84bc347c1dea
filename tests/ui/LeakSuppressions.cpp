// Font configuration keeps caches for the life of the process, and the media backend's decoder
// (FFmpeg, under the video views) leaves a few option strings behind; their allocations are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libavutil.so\n";
}
