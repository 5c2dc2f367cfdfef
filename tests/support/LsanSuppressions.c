/* Leak reports from system libraries that Qt loads, not from our code: fontconfig keeps its
   configuration caches until the process ends. Linked into every test executable. */
const char* __lsan_default_suppressions(void);
__attribute__((used, visibility("default"))) const char* __lsan_default_suppressions(void) {
    return "leak:libfontconfig.so\n";
}
