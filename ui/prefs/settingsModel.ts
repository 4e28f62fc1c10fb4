// Fixed content of the settings page that is not a preference.

export const settingsSections = ['检测偏好', '通知', '外观', '隐私与数据', '快捷键', '关于'] as const;
export type SettingsSection = (typeof settingsSections)[number];

export const appVersion = '0.9.0';
