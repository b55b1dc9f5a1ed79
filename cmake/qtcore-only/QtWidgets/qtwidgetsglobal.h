// Found first by targets that may use Qt Core only: every QtWidgets header includes it.
#error "a Qt Core only target includes a QtWidgets header"
