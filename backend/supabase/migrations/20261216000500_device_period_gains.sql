-- Each rig's gains in the current calendar week and month (UTC), kept beside its owner's totals
-- by the same trigger. A weekly or monthly board then reads one row per rig it shows instead of
-- adding up that rig's daily history, which with a row per rig and day meant up to 31 scattered
-- rows per rig.

create table public.device_periods (
  device_id uuid not null references public.devices (id) on delete cascade,
  period text not null check (period in ('week', 'month')),
  starts date not null,
  cycles bigint not null default 0,
  seconds bigint not null default 0,
  primary key (device_id, period, starts)
);

-- Read only through get_leaderboard.
alter table public.device_periods enable row level security;
revoke all on table public.device_periods from anon, authenticated;
grant all on table public.device_periods to service_role;

-- The current week and month, from the history kept so far: one pass per period, each bounded
-- by a fixed first day so that only those days' rows are read.
insert into public.device_periods (device_id, period, starts, cycles, seconds)
select h.device_id, 'week', public.period_start('week', public.utc_today()), sum(h.cycles), sum(h.seconds)
from public.device_daily h where h.day >= public.period_start('week', public.utc_today())
group by h.device_id;
insert into public.device_periods (device_id, period, starts, cycles, seconds)
select h.device_id, 'month', public.period_start('month', public.utc_today()), sum(h.cycles), sum(h.seconds)
from public.device_daily h where h.day >= public.period_start('month', public.utc_today())
group by h.device_id;

create or replace function public.device_stats_record_day() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  owner uuid;
  today date := public.utc_today();
  gained_cycles integer := 0;
  gained_seconds integer := 0;
begin
  if tg_op = 'UPDATE' and coalesce(current_setting('vorpin.repairing', true), '') <> 'on' then
    gained_cycles := greatest(new.total_cycles - old.total_cycles, 0);
    gained_seconds := greatest(new.total_seconds - old.total_seconds, 0);
  end if;
  select d.user_id into owner from public.devices d where d.id = new.device_id;
  insert into public.device_daily as h (device_id, day, user_id, cycles, seconds)
  values (new.device_id, today, owner, gained_cycles, gained_seconds)
  on conflict (device_id, day) do update
    set cycles = h.cycles + excluded.cycles, seconds = h.seconds + excluded.seconds;
  insert into public.device_periods as g (device_id, period, starts, cycles, seconds)
  select new.device_id, p.period, public.period_start(p.period, today), gained_cycles, gained_seconds
  from (values ('week'), ('month')) as p(period)
  on conflict (device_id, period, starts) do update
    set cycles = g.cycles + excluded.cycles, seconds = g.seconds + excluded.seconds;
  insert into public.user_periods as u (user_id, period, starts, cycles, seconds)
  select owner, p.period, public.period_start(p.period, today), p.cycles, p.seconds
  from (values
    ('week', gained_cycles, gained_seconds),
    ('month', gained_cycles, gained_seconds),
    ('life', new.total_cycles - case when tg_op = 'UPDATE' then old.total_cycles else 0 end,
             new.total_seconds - case when tg_op = 'UPDATE' then old.total_seconds else 0 end)
  ) as p(period, cycles, seconds)
  on conflict (user_id, period, starts) do update
    set cycles = u.cycles + excluded.cycles, seconds = u.seconds + excluded.seconds;
  return null;
end
$$;

create or replace function public.devices_forget_numbers() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  today date := public.utc_today();
begin
  update public.user_periods u set cycles = u.cycles - g.cycles, seconds = u.seconds - g.seconds
  from (
    select h.period, h.starts, h.cycles, h.seconds
    from public.device_periods h
    where h.device_id = old.id and h.starts = public.period_start(h.period, today)
    union all
    select 'life', public.period_start('life', today), s.total_cycles, s.total_seconds
    from public.device_stats s where s.device_id = old.id
  ) g
  where u.user_id = old.user_id and u.period = g.period and u.starts = g.starts;
  return old;
end
$$;

create or replace function public.get_leaderboard(p_window text, p_scope text, p_limit integer)
returns table (user_id uuid, name text, cycles bigint, seconds bigint, is_me boolean,
  device_types text[], devices jsonb, freshness text)
language plpgsql stable security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  per text;
  period_starts date;
  top integer := least(greatest(coalesce(p_limit, 100), 1), 500);
  circle uuid[];
  ids uuid[];
begin
  per := case p_window when 'lifetime' then 'life' when 'weekly' then 'week' when 'monthly' then 'month' end;
  if per is null then
    raise exception 'Unknown time range %.', p_window using errcode = '22023';
  end if;
  if p_scope is null or p_scope not in ('global', 'friends') then
    raise exception 'Unknown scope %.', p_scope using errcode = '22023';
  end if;
  period_starts := public.period_start(per, public.utc_today());

  if p_scope = 'friends' then
    circle := array(
      select me
      union all select f.addressee from public.friendships f where f.requester = me and f.status = 'accepted'
      union all select f.requester from public.friendships f where f.addressee = me and f.status = 'accepted');
    select array_agg(r.user_id order by r.cycles desc, r.seconds desc, r.user_id) into ids from (
      select b.user_id, b.cycles, b.seconds from public.board_scores(per, period_starts) b
      where b.user_id = any(circle) and (b.cycles > 0 or b.seconds > 0 or b.user_id = me)
      order by b.cycles desc, b.seconds desc, b.user_id limit top) r;
  else
    select array_agg(r.user_id order by r.cycles desc, r.seconds desc, r.user_id) into ids from (
      select b.user_id, b.cycles, b.seconds from public.board_scores(per, period_starts) b
      join public.profiles p on p.id = b.user_id
      where (p.show_on_global or p.id = me) and (b.cycles > 0 or b.seconds > 0 or b.user_id = me)
      order by b.cycles desc, b.seconds desc, b.user_id limit top) r;
  end if;

  -- The rigs of the rows returned, in one pass: types oldest first, each rig's numbers for
  -- this board, and the last sync.
  return query
  with rigs as (
    select d.user_id, array_agg(d.device_type order by d.created_at) as types,
      jsonb_agg(jsonb_build_object('type', d.device_type,
        'cycles', case when per = 'life' then s.total_cycles else coalesce(g.cycles, 0) end,
        'seconds', case when per = 'life' then s.total_seconds else coalesce(g.seconds, 0) end)
        order by d.created_at) as list,
      max(greatest(s.updated_at, d.profiles_updated_at)) as synced
    from public.devices d
    join public.device_stats s on s.device_id = d.id
    left join public.device_periods g on g.device_id = d.id and g.period = per and g.starts = period_starts
    where d.user_id = any(ids)
    group by d.user_id
  )
  select x.uid, public.display_name_of(p), b.cycles, b.seconds, x.uid = me, rigs.types, rigs.list,
    case when rigs.synced >= now() - interval '7 days' then 'fresh'
         when rigs.synced >= now() - interval '30 days' then 'aging'
         else 'stale' end
  from unnest(ids) with ordinality as x(uid, pos)
  join public.profiles p on p.id = x.uid
  join public.board_scores(per, period_starts) b on b.user_id = x.uid
  left join rigs on rigs.user_id = x.uid
  order by x.pos;
end
$$;
