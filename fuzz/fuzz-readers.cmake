# fuzz targets: readers
