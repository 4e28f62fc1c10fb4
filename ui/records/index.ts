export * from './records';
export * from './options';
export * from './recheck';
export { sampleLibrary, defaultDims, freshIssueSet } from './sampleLibrary';
export * from './library';
export * from './libraryFormat';
export * from './relativeTime';
export * from './carryIssues';
export * from './numbers';
