// Found first by targets that may use Qt Core only: every QtGui and QtWidgets header includes it.
#error "a Qt Core only target includes a QtGui or QtWidgets header"
