// Placeholder translation unit for a folder that has no library sources yet.
