// The marker through which the translation catalogs appended to this executable are found: the
// text, then 8 bytes that the build's embedding step sets to the file offset of the catalog
// directory (little-endian; 0 while nothing is appended). Writable and externally visible so that
// neither compiler nor linker folds, merges or drops it; it is linked into the executable itself,
// never into a library.
extern "C" {
[[gnu::used]] unsigned char cvCatalogMarker[44] = "6637DB2E-62E1-4A60-AC19-C23867046A89\0\0\0\0\0\0\0";
}
