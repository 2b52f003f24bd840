# fuzz targets: terminal
