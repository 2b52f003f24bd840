// The models library starts empty; its classes are added here.
namespace lorvane { int modelsLibraryAnchor = 0; }
