# Run at build time (cmake -P): fills the update document template with the packages' MD5 digests and
# the icons. Needs TEMPLATE, OUTPUT, TOOL_NEW_MSI, ADDIN_MSI, CONNECTOR_MSI, TOOL_ICON_FILE, ADDIN_ICON_FILE and the
# plain values the template names.
file(MD5 "${TOOL_NEW_MSI}" TOOL_NEW_MD5)
file(MD5 "${ADDIN_MSI}" ADDIN_MD5)
file(MD5 "${CONNECTOR_MSI}" CONNECTOR_MD5)
get_filename_component(TOOL_NEW_PACKAGE "${TOOL_NEW_MSI}" NAME)
get_filename_component(ADDIN_PACKAGE "${ADDIN_MSI}" NAME)
get_filename_component(CONNECTOR_PACKAGE "${CONNECTOR_MSI}" NAME)
# The icon text must start right after the tag: leading white space would end its Base64 decoding.
file(READ "${TOOL_ICON_FILE}" TOOL_ICON)
file(READ "${ADDIN_ICON_FILE}" ADDIN_ICON)
string(STRIP "${TOOL_ICON}" TOOL_ICON)
string(STRIP "${ADDIN_ICON}" ADDIN_ICON)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
