# fuzz targets: models
